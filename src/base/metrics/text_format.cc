/*
 * Writes metric families as Prometheus text, appending to the caller's string. WriteText goes
 * through the families in order and AppendFamily writes the header lines and then the samples,
 * with one line for a plain value and several for a summary or histogram. AppendSample builds each
 * such line and escapes label values. The first series lacking the value of its family's type ends
 * the run with an error, and the text appended up to then stays in the string.
 */
#include "base/metrics/text_format.h"

#include <fmt/format.h>

#include <cmath>

namespace peldor::base::metrics {
namespace {

// A double quote is escaped for label values, where it would end the value; help text has no
// quotes around it and keeps it as it is.
void AppendEscaped(std::string& out, std::string_view text, bool quote) {
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (quote && c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

// One sample line; `extra` is the "le" or "quantile" label that histograms and summaries add.
void AppendSample(std::string& out, std::string_view name, std::string_view suffix, const Metric& m,
                  const LabelPair* extra, std::string_view value) {
  out += name;
  out += suffix;
  // Braces are left out when there is no label at all, so a plain counter reads "a 2".
  if (!m.labels.empty() || extra != nullptr) {
    out += '{';
    bool first = true;
    auto add = [&](const LabelPair& l) {
      if (!first) out += ',';
      first = false;
      out += l.name;
      out += "=\"";
      AppendEscaped(out, l.value, true);
      out += '"';
    };
    for (const LabelPair& l : m.labels) add(l);
    if (extra != nullptr) add(*extra);
    out += '}';
  }
  out += ' ';
  out += value;
  // The timestamp is written only when set; zero is a set value and is written too.
  if (m.timestamp_ms) fmt::format_to(std::back_inserter(out), " {}", *m.timestamp_ms);
  out += '\n';
}

Error MissingValue(const MetricFamily& f) {
  return Error::New(fmt::format("a series of {} \"{}\" has no {} value", MetricTypeName(f.type),
                                f.name, MetricTypeName(f.type)));
}

// The header lines are written before any series is checked, so a family without series still gets
// its TYPE line.
Error AppendFamily(std::string& out, const MetricFamily& f) {
  if (!f.help.empty()) {
    out += "# HELP ";
    out += f.name;
    out += ' ';
    AppendEscaped(out, f.help, false);
    out += '\n';
  }
  out += "# TYPE ";
  out += f.name;
  out += ' ';
  out += MetricTypeName(f.type);
  out += '\n';
  for (const Metric& m : f.metrics) {
    switch (f.type) {
      case MetricType::kCounter:
      case MetricType::kGauge:
      case MetricType::kUntyped: {
        const std::optional<double>& v = f.type == MetricType::kCounter ? m.counter
                                         : f.type == MetricType::kGauge ? m.gauge
                                                                        : m.untyped;
        if (!v) return MissingValue(f);
        AppendSample(out, f.name, "", m, nullptr, FormatSampleValue(*v));
        break;
      }
      case MetricType::kSummary: {
        if (!m.summary) return MissingValue(f);
        // Quantile lines use the bare family name; the label tells them apart. The sum and count
        // carry a suffix instead.
        for (const Quantile& q : m.summary->quantiles) {
          LabelPair extra{"quantile", FormatSampleValue(q.quantile)};
          AppendSample(out, f.name, "", m, &extra, FormatSampleValue(q.value));
        }
        AppendSample(out, f.name, "_sum", m, nullptr, FormatSampleValue(m.summary->sample_sum));
        AppendSample(out, f.name, "_count", m, nullptr, fmt::format("{}", m.summary->sample_count));
        break;
      }
      case MetricType::kHistogram: {
        if (!m.histogram) return MissingValue(f);
        // Counts are written as they stand, so they must already be cumulative. The list must not
        // hold a bound of +Inf, because that bucket is added below.
        for (const Bucket& b : m.histogram->buckets) {
          LabelPair extra{"le", FormatSampleValue(b.upper_bound)};
          AppendSample(out, f.name, "_bucket", m, &extra, fmt::format("{}", b.cumulative_count));
        }
        LabelPair inf{"le", "+Inf"};
        // The same text serves the "+Inf" bucket and "_count", so the two agree by construction.
        std::string count = fmt::format("{}", m.histogram->sample_count);
        AppendSample(out, f.name, "_bucket", m, &inf, count);
        AppendSample(out, f.name, "_sum", m, nullptr, FormatSampleValue(m.histogram->sample_sum));
        AppendSample(out, f.name, "_count", m, nullptr, count);
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::string FormatSampleValue(double v) {
  // NaN and the infinities are handled first because fmt would write them as "nan" and "inf", not
  // in the spelling of the format.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", v);
}

Error WriteText(std::span<const MetricFamily> families, std::string& out) {
  for (const MetricFamily& f : families) {
    if (Error err = AppendFamily(out, f)) return err;
  }
  return {};
}

}  // namespace peldor::base::metrics
