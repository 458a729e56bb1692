/*
 * Writes the metrics registry to the package logger, on demand or periodically from a background
 * thread. Start launches a thread that waits on a ticker and a context; each tick takes a full
 * snapshot, turns each metric into a log record by its kind, and then raises a counter of dumps.
 * The handle on that counter is shared by the thread and direct callers through an atomic pointer,
 * which is null until Start or a first dump fills it.
 */
#include "introspect/telemetry_log.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/gofmt/strconv.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "introspect/logger.h"
#include "introspect/snapshot.h"
#include "introspect/telemetry.h"

namespace peldor::introspect {
namespace {

constexpr std::string_view kZapEmitCount = "introspect.zap-emit-count";

std::atomic<std::shared_ptr<Counter>> telemetryTelemetry;

// The key must match exactly, so callers pass the same literals the summary is built with. A
// quantile that is present but NaN, as for an empty window, comes back as NaN and not as 0.
double QuantileOrZero(const std::map<double, double>& quantiles, double q) {
  auto it = quantiles.find(q);
  return it == quantiles.end() ? 0 : it->second;
}

// The buckets as a JSON object keyed by the bounds in their shortest text, in key order.
std::string BucketsJson(const std::map<double, uint64_t>& buckets) {
  std::vector<std::pair<std::string, uint64_t>> entries;
  entries.reserve(buckets.size());
  for (const auto& [bound, count] : buckets) {
    entries.emplace_back(base::gofmt::FormatFloat(bound, 'g', -1, 64), count);
  }
  // Orders by text, not by number: bounds 2 and 10 come out as "10", then "2".
  std::sort(entries.begin(), entries.end());
  std::string out = "{";
  for (const auto& [key, count] : entries) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(count);
  }
  out += '}';
  return out;
}

void LogMetric(const std::string& name, const MetricSnapshot& snapshot) {
  const plogger::Plogger logger = Loggers().Logger();
  if (const auto* c = dynamic_cast<const CounterSnapshot*>(&snapshot)) {
    logger.Info("introspection-counter", plogger::String("name", name),
                plogger::Float("count", c->CounterVal()));
  } else if (const auto* g = dynamic_cast<const GaugeSnapshot*>(&snapshot)) {
    logger.Info("introspection-gauge", plogger::String("name", name),
                plogger::Float("value", g->GaugeVal()));
  } else if (const auto* h = dynamic_cast<const HistogramSnapshot*>(&snapshot)) {
    logger.Info("introspection-histogram", plogger::String("name", name),
                plogger::Uint("count", h->GetHistogramCount()),
                plogger::Float("sum", h->GetHistogramSum()),
                plogger::Any("buckets", BucketsJson(h->GetHistogramBuckets())));
  } else if (const auto* s = dynamic_cast<const SummarySnapshot*>(&snapshot)) {
    const std::map<double, double> q = s->GetSummaryQuantiles();
    logger.Info(
        "introspection-summary", plogger::String("name", name),
        plogger::Uint("count", s->GetSummaryCount()), plogger::Float("sum", s->GetSummarySum()),
        plogger::Float("min", QuantileOrZero(q, 0)), plogger::Float("max", QuantileOrZero(q, 1)),
        plogger::Float("median", QuantileOrZero(q, 0.5)),
        plogger::Float("p75", QuantileOrZero(q, 0.75)),
        plogger::Float("p95", QuantileOrZero(q, 0.95)),
        plogger::Float("p99", QuantileOrZero(q, 0.99)),
        plogger::Float("p99.9", QuantileOrZero(q, 0.999)));
  }
}

// Two threads that both find null each get a handle on the same registered counter, so it does not
// matter whose store comes last.
std::shared_ptr<Counter> ZapEmitCounter() {
  std::shared_ptr<Counter> c = telemetryTelemetry.load();
  if (!c) {
    c = GetOrCreateTelemetryCounter(kZapEmitCount);
    telemetryTelemetry.store(c);
  }
  return c;
}

void RunTask(const base::Context& ctx, base::Duration period, base::Clock& clock) {
  base::Ticker ticker(period, clock);
  for (;;) {
    base::Select sel;
    sel.Recv(ticker.C());
    // The end of the context is noticed here, between dumps; a dump under way runs to its end.
    if (sel.Wait(ctx).Ended()) break;
    LogTelemetryOnce();
  }
  ticker.Stop();
}

}  // namespace

base::Duration TelemetryLogPeriod(int logFrequencySec) {
  if (logFrequencySec < 1) return kDefaultLogPeriod;
  return std::chrono::seconds(logFrequencySec);
}

void LogTelemetryOnce() {
  FullTelemetrySnapshot(LogMetric);
  // Counted after the snapshot, so a dump shows the number of dumps before it: with a new counter,
  // 0 in the first and 1 in the second.
  ZapEmitCounter()->Inc(1);
}

TelemetryLog Start(const base::Context& ctx, int logFrequencySec, base::Clock& clock) {
  const base::Duration period = TelemetryLogPeriod(logFrequencySec);
  // Registered before the thread starts, so that the first dump already contains the counter.
  telemetryTelemetry.store(GetOrCreateTelemetryCounter(kZapEmitCount));
  TelemetryLog log;
  log.thread_ = std::jthread([ctx, period, &clock, done = log.done_](std::stop_token stop) {
    auto [taskCtx, cancel] = base::WithCancel(ctx);
    // The loop waits on the context, not on the stop token, so the stop requested by the jthread's
    // destructor must be turned into a cancel. Without it the join would wait until `ctx` itself
    // ends.
    std::stop_callback endOnStop(stop, [cancel] { cancel(); });
    RunTask(taskCtx, period, clock);
    done.Close();
  });
  return log;
}

}  // namespace peldor::introspect
