/*
 * Turns the Prometheus text inside an execute result into JSON metric families. The result is
 * decoded, its response string parsed, the families written out by hand and put back as raw JSON,
 * and the whole encoded again. The append helpers all extend one string, so each relies on its
 * caller for the surrounding braces and commas.
 */
#include "collectionmgr/prometheus_response.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/escape.h"
#include "base/json/raw_message.h"
#include "base/metrics/text_parse.h"
#include "collectionmgr/logger.h"
#include "plogger/field.h"
#include "statsprovider/execute_result.h"

namespace peldor::collectionmgr {
namespace {

namespace metrics = base::metrics;

// Bounds for the peer's text: it comes from another machine.
constexpr base::json::ParseOptions kOutsideInput{.max_depth = 1000, .max_size = 16 << 20};

// JSON has no number for NaN or the infinities, so these go out as quoted strings.
void appendNumber(std::string& out, double v) {
  if (std::isnan(v)) {
    out += R"("NaN")";
  } else if (std::isinf(v)) {
    out += v > 0 ? R"("+Inf")" : R"("-Inf")";
  } else {
    base::json::AppendFloat(out, v, 64);
  }
}

// Writes the key without escaping, so it is meant for the fixed names used here; names from the
// peer go through AppendQuoted.
void appendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

// Ends with a comma because a value normally follows; appendMetric takes it away again when none
// does.
void appendLabels(std::string& out, const std::vector<metrics::LabelPair>& labels) {
  if (labels.empty()) return;
  appendKey(out, "label");
  out += '[';
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    base::json::AppendQuoted(out, labels[i].name);
    out += ",\"value\":";
    base::json::AppendQuoted(out, labels[i].value);
    out += '}';
  }
  out += "],";
}

void appendSingleValue(std::string& out, std::string_view kind, double v) {
  appendKey(out, kind);
  out += "{\"value\":";
  appendNumber(out, v);
  out += '}';
}

// Writes members only: the caller has opened the object and closes it.
void appendCountAndSum(std::string& out, uint64_t count, double sum) {
  out += "\"sample_count\":" + std::to_string(count) + ",\"sample_sum\":";
  appendNumber(out, sum);
}

void appendSummary(std::string& out, const metrics::SummaryValue& summary) {
  appendKey(out, "summary");
  out += '{';
  appendCountAndSum(out, summary.sample_count, summary.sample_sum);
  if (!summary.quantiles.empty()) {
    out += ",\"quantile\":[";
    for (size_t i = 0; i < summary.quantiles.size(); ++i) {
      if (i > 0) out += ',';
      out += "{\"quantile\":";
      appendNumber(out, summary.quantiles[i].quantile);
      out += ",\"value\":";
      appendNumber(out, summary.quantiles[i].value);
      out += '}';
    }
    out += ']';
  }
  out += '}';
}

// The parser keeps the "+Inf" bucket only as the sample count: it goes back in last.
void appendHistogram(std::string& out, const metrics::HistogramValue& histogram) {
  appendKey(out, "histogram");
  out += '{';
  appendCountAndSum(out, histogram.sample_count, histogram.sample_sum);
  out += ",\"bucket\":[";
  // Every bucket can end with a comma because the "+Inf" bucket always follows. With one bucket of
  // 2 at 0.5 and a sample count of 3, the list is 2 at 0.5, then 3 at "+Inf".
  for (const metrics::Bucket& bucket : histogram.buckets) {
    out += "{\"cumulative_count\":" + std::to_string(bucket.cumulative_count) + ",\"upper_bound\":";
    appendNumber(out, bucket.upper_bound);
    out += "},";
  }
  out += "{\"cumulative_count\":" + std::to_string(histogram.sample_count) +
         R"(,"upper_bound":"+Inf"}]})";
}

void appendMetric(std::string& out, const metrics::Metric& metric) {
  out += '{';
  appendLabels(out, metric.labels);
  // The first value present wins, so a metric is written with one kind at most.
  if (metric.gauge) {
    appendSingleValue(out, "gauge", *metric.gauge);
  } else if (metric.counter) {
    appendSingleValue(out, "counter", *metric.counter);
  } else if (metric.summary) {
    appendSummary(out, *metric.summary);
  } else if (metric.untyped) {
    appendSingleValue(out, "untyped", *metric.untyped);
  } else if (metric.histogram) {
    appendHistogram(out, *metric.histogram);
  } else if (out.back() == ',') {
    out.pop_back();  // no value after the labels
  }
  if (metric.timestamp_ms) out += ",\"timestamp_ms\":" + std::to_string(*metric.timestamp_ms);
  out += '}';
}

void appendFamily(std::string& out, const metrics::MetricFamily& family) {
  out += "{\"name\":";
  base::json::AppendQuoted(out, family.name);
  if (!family.help.empty()) {
    out += ",\"help\":";
    base::json::AppendQuoted(out, family.help);
  }
  // The enum's own number goes into the output, so renumbering the enum would change what readers
  // receive.
  out += ",\"type\":" + std::to_string(static_cast<int>(family.type)) + ",\"metric\":[";
  for (size_t i = 0; i < family.metrics.size(); ++i) {
    if (i > 0) out += ',';
    appendMetric(out, family.metrics[i]);
  }
  out += "]}";
}

// The map sorts by name and holds views and pointers into `families`, which must stay unchanged
// during the call. If a name occurs twice, the later family replaces the earlier.
std::string familiesJson(const std::vector<metrics::MetricFamily>& families) {
  std::map<std::string_view, const metrics::MetricFamily*> byName;
  for (const metrics::MetricFamily& family : families) byName[family.name] = &family;
  std::string out = "{";
  for (const auto& [name, family] : byName) {
    // Anything beyond the opening brace means a family has been written; with no families the
    // result is "{}".
    if (out.size() > 1) out += ',';
    base::json::AppendQuoted(out, name);
    out += ':';
    appendFamily(out, *family);
  }
  out += '}';
  return out;
}

}  // namespace

base::Result<std::string> parsePrometheusResponse(std::string_view text) {
  const auto& logger = Loggers().Logger();
  statsprovider::ExecuteResult result;
  // The size and depth limits apply here, before any of the text is used.
  if (base::Error err = base::json::Unmarshal(text, result, kOutsideInput)) {
    logger.Error("Error while unmarshalling the prometheus data", plogger::Err(err));
    return {{}, err};
  }
  // Must come before the cast below, which is valid only for a std::string.
  if (result.Response.type() != base::reflect::TypeOf<std::string>()) {
    return {{}, base::Error::New("Response type is expected to be of string type")};
  }
  auto [families, parseErr] =
      metrics::ParseText(*static_cast<const std::string*>(result.Response.value()));
  if (parseErr) {
    logger.Error("Error while parsing the response from prometheus endpoint",
                 plogger::Err(parseErr));
    return {{}, parseErr};
  }
  // Stored as raw JSON so that Marshal embeds the object; a plain string would be quoted and
  // escaped again.
  result.Response.Set(base::reflect::TypeOf<base::json::RawMessage>(),
                      std::make_shared<base::json::RawMessage>(familiesJson(families)));
  auto [out, marshalErr] = base::json::Marshal(result);
  if (marshalErr) {
    logger.Error("Json Marshal error", plogger::Err(marshalErr));
    return {{}, marshalErr};
  }
  return {std::move(out), {}};
}

}  // namespace peldor::collectionmgr
