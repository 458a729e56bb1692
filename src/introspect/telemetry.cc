#include "introspect/telemetry.h"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "base/errors/panic.h"
#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/registry.h"
#include "base/metrics/summary.h"
#include "introspect/logger.h"

namespace peldor::introspect {
namespace {

namespace metrics = base::metrics;

constexpr const char* kEmptyName = "Friends, empty telemetry names are not allowed";

std::mutex gaugeFuncCreationMux;

// `M` is the registry's counter, or the gauge already registered under the name a counter was
// asked for (a gauge offers everything a counter does, and takes negative steps too).
template <class M>
class counterWrapper final : public Counter {
 public:
  counterWrapper(std::shared_ptr<M> counter, std::string name)
      : counter_(std::move(counter)), name_(std::move(name)) {}
  const std::string& GetName() const override { return name_; }
  void Inc(double v) override { counter_->Add(v); }

 private:
  std::shared_ptr<M> counter_;
  std::string name_;
};

class gaugeWrapper final : public Gauge {
 public:
  gaugeWrapper(std::shared_ptr<metrics::Gauge> gauge, std::string name)
      : gauge_(std::move(gauge)), name_(std::move(name)) {}
  void Dec(double v) override { gauge_->Sub(v); }
  const std::string& GetName() const override { return name_; }
  void Inc(double v) override { gauge_->Add(v); }
  void Update(double v) override { gauge_->Set(v); }

 private:
  std::shared_ptr<metrics::Gauge> gauge_;
  std::string name_;
};

class summaryWrapper final : public Summary {
 public:
  summaryWrapper(std::shared_ptr<metrics::Summary> summary, std::string name)
      : summary_(std::move(summary)), name_(std::move(name)) {}
  const std::string& GetName() const override { return name_; }
  void Update(double v) override { summary_->Observe(v); }

 private:
  std::shared_ptr<metrics::Summary> summary_;
  std::string name_;
};

void CheckName(std::string_view name) {
  if (name.empty()) throw base::Panic(std::string(kEmptyName));
}

// What the panic record says about the collector that holds a name.
std::string DescribeCollector(const metrics::AlreadyRegistered& dup) {
  return fmt::format("{} \"{}\"", metrics::MetricTypeName(dup.existing_type), dup.name);
}

// Registers `fresh` under `name`. Returns the handle made by `wrapNew` for it, or, when the name
// is taken, the handle `wrapExisting` makes on the registered collector (null when that collector
// cannot serve as the kind asked for: a panic-level record follows).
template <class Handle, class WrapNew, class WrapExisting>
std::shared_ptr<Handle> Register(std::shared_ptr<metrics::Collector> fresh, const std::string& name,
                                 std::string_view kind, WrapNew wrapNew,
                                 WrapExisting wrapExisting) {
  base::Error err = metrics::DefaultRegistry().Register(fresh);
  if (!err) return wrapNew();
  if (const auto* dup = err.As<metrics::AlreadyRegistered>()) {
    if (std::shared_ptr<Handle> h = wrapExisting(dup->existing)) return h;
    Loggers().Logger().Panic("other collector registered with same name",
                             plogger::String("existing_collector", DescribeCollector(*dup)));
  }
  Loggers().Logger().Panic(fmt::format("Error registering telemetry {}", kind),
                           plogger::String("name", name), plogger::Err(err));
}

}  // namespace

std::string RegistryName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '.') c = ':';
  }
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

std::shared_ptr<Counter> GetOrCreateTelemetryCounter(std::string_view name) {
  CheckName(name);
  std::string regName = RegistryName(name);
  auto counter = std::make_shared<metrics::Counter>(metrics::Opts{regName, ""});
  return Register<Counter>(
      counter, regName, "counter",
      [&] { return std::make_shared<counterWrapper<metrics::Counter>>(counter, regName); },
      [&](const std::shared_ptr<metrics::Collector>& existing) -> std::shared_ptr<Counter> {
        if (auto c = std::dynamic_pointer_cast<metrics::Counter>(existing)) {
          return std::make_shared<counterWrapper<metrics::Counter>>(c, regName);
        }
        if (auto g = std::dynamic_pointer_cast<metrics::Gauge>(existing)) {
          return std::make_shared<counterWrapper<metrics::Gauge>>(g, regName);
        }
        return nullptr;
      });
}

std::shared_ptr<Gauge> GetOrCreateTelemetryGauge(std::string_view name) {
  CheckName(name);
  std::string regName = RegistryName(name);
  auto gauge = std::make_shared<metrics::Gauge>(metrics::Opts{regName, ""});
  return Register<Gauge>(
      gauge, regName, "gauge", [&] { return std::make_shared<gaugeWrapper>(gauge, regName); },
      [&](const std::shared_ptr<metrics::Collector>& existing) -> std::shared_ptr<Gauge> {
        if (auto g = std::dynamic_pointer_cast<metrics::Gauge>(existing)) {
          return std::make_shared<gaugeWrapper>(g, regName);
        }
        return nullptr;
      });
}

std::shared_ptr<Summary> GetOrCreateTelemetrySummary(std::string_view name) {
  CheckName(name);
  std::string regName = RegistryName(name);
  auto summary =
      std::make_shared<metrics::Summary>(metrics::SummaryOpts{.name = regName, .help = ""});
  return Register<Summary>(
      summary, regName, "summary",
      [&] { return std::make_shared<summaryWrapper>(summary, regName); },
      [&](const std::shared_ptr<metrics::Collector>& existing) -> std::shared_ptr<Summary> {
        if (auto s = std::dynamic_pointer_cast<metrics::Summary>(existing)) {
          return std::make_shared<summaryWrapper>(s, regName);
        }
        return nullptr;
      });
}

void GetOrCreateTelemetryGaugeFunc(std::string_view name, std::function<double()> fn) {
  CheckName(name);
  // A missing function would fail every later gather, and with it every telemetry dump.
  if (!fn) return;
  std::lock_guard lock(gaugeFuncCreationMux);
  // The outcome is deliberately not looked at: the first function under a name stays.
  (void)metrics::DefaultRegistry().Register(
      std::make_shared<metrics::GaugeFunc>(metrics::Opts{RegistryName(name), ""}, std::move(fn)));
}

}  // namespace peldor::introspect
