/*
 * Reads Prometheus text into metric families and stops at the first fault, with an error that
 * carries the line number. Run cuts the input into lines, and ParseLine passes each on as a
 * comment or a sample. Both find their family through FamilyFor, which keeps families in order of
 * first appearance. AddSample folds the several lines of a summary or histogram into one metric,
 * relying on a TYPE line having come before them. Finish must run last, as it sorts quantiles and
 * buckets and fills in counts.
 */
#include "base/metrics/text_parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/metrics/names.h"
#include "base/utf8/utf8.h"

namespace peldor::base::metrics {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, independent of the locale. Texts of different length compare as
// unequal.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

// Reads the whole of `s` as a number or returns nothing; there is no partial result. The sign is
// taken off by hand because std::from_chars does not accept a leading plus.
std::optional<double> ParseFloat(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualsIgnoreCase(body, "inf") || EqualsIgnoreCase(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // The sign is ignored for NaN.
  if (EqualsIgnoreCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // One sign is already gone, so a second is refused here; otherwise from_chars would take the
  // minus in "+-1" and return -1.
  if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // Out-of-range magnitudes read as infinity or zero, as the exposition's producers expect.
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched when it is out of range, so strtod supplies it:
    // "1e999" becomes infinity. The copy is needed because strtod wants a terminated string.
    v = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // Text left over makes the whole invalid: "1.5x" stops at the x, and "0x10" stops after the
  // first 0.
  if (p != body.data() + body.size()) return std::nullopt;
  return negative ? -v : v;
}

// The state of a summary or histogram series while its samples come in.
struct SeriesState {
  bool has_sum = false;
  bool has_count = false;
  // The "+Inf" bucket is kept here and not among the buckets; Finish may use it as the sample
  // count.
  std::optional<uint64_t> inf_bucket;
};

// Bookkeeping for one family that does not belong in the result. It refers to the family by index
// because the output vector may move its elements as it grows.
struct FamilyState {
  std::size_t index = 0;  // into the output
  bool has_help = false;
  bool has_type = false;
  bool has_samples = false;
  // The key is the sorted label set without "le" or "quantile", so the lines of one histogram or
  // summary meet in one metric.
  std::map<std::vector<LabelPair>, std::size_t> series;  // labels -> metric index
  // Grows in step with the family's metrics; the same index must fit both.
  std::vector<SeriesState> states;                       // per metric index
};

// Holds the state of one parse. Run moves the families out at the end, so an instance serves for a
// single input.
class Parser {
 public:
  explicit Parser(const ParseLimits& limits) : limits_(limits) {}

  Result<std::vector<MetricFamily>> Run(std::string_view text) {
    if (text.size() > limits_.max_bytes) {
      return Fail(0, fmt::format("input of {} bytes is over the limit of {} bytes", text.size(),
                                 limits_.max_bytes));
    }
    std::size_t start = 0;
    while (start < text.size()) {
      ++line_no_;
      std::size_t end = text.find('\n', start);
      // The last line need not end in a newline. In that case the next start lies past the end and
      // the loop stops.
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      // Measured before the carriage return is removed, so that byte counts towards the limit.
      if (line.size() > limits_.max_line_bytes) {
        return Fail(line_no_,
                    fmt::format("line is over the limit of {} bytes", limits_.max_line_bytes));
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // An error drops the families read so far; the caller gets an empty list and not a partial
      // one.
      if (Error err = ParseLine(line)) return {{}, err};
    }
    Finish();
    return {std::move(families_), {}};
  }

 private:
  Result<std::vector<MetricFamily>> Fail(std::size_t line, std::string what) {
    return {{}, LineError(line, std::move(what))};
  }

  static Error LineError(std::size_t line, std::string what) {
    std::string text = line == 0 ? std::move(what) : fmt::format("line {}: {}", line, what);
    return Error::WithPayload(std::move(text), ParseError{line});
  }

  Error Err(std::string what) const { return LineError(line_no_, std::move(what)); }

  static std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
  }

  // Cuts the name off the front of `s`, up to a blank, a "{" or the end. The result may be empty
  // or malformed, so callers check it before use.
  static std::string_view TakeMetricName(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && !IsBlank(s[n]) && s[n] != '{') ++n;
    std::string_view name = s.substr(0, n);
    s.remove_prefix(n);
    return name;
  }

  Error ParseLine(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty()) return {};
    if (line.front() == '#') return ParseComment(line.substr(1));
    return ParseSample(line);
  }

  // Finds a family or creates it as untyped, whichever of HELP, TYPE or a sample names it first.
  // The returned reference survives later insertions, as map nodes do not move, but references
  // into families_ do not.
  FamilyState& FamilyFor(std::string_view name) {
    auto it = states_.find(name);
    if (it == states_.end()) {
      families_.push_back(MetricFamily{std::string(name), "", MetricType::kUntyped, {}});
      FamilyState fresh;
      fresh.index = families_.size() - 1;
      it = states_.emplace(std::string(name), std::move(fresh)).first;
    }
    return it->second;
  }

  // Handles HELP and TYPE, in exactly that spelling, and ignores other comments. Blanks between
  // "#" and the word are optional.
  Error ParseComment(std::string_view rest) {
    rest = TrimLeft(rest);
    std::size_t word_end = 0;
    while (word_end < rest.size() && !IsBlank(rest[word_end])) ++word_end;
    std::string_view word = rest.substr(0, word_end);
    if (word != "HELP" && word != "TYPE") return {};  // an ordinary comment
    rest = TrimLeft(rest.substr(word_end));
    std::string_view name = TakeMetricName(rest);
    if (!IsValidMetricName(name)) {
      return Err(fmt::format("\"{}\" is not a valid metric name", name));
    }
    // The name also ends at "{", so "# HELP a{b" is caught here.
    if (!rest.empty() && !IsBlank(rest.front())) return Err("unexpected text after metric name");
    // Takes away one blank only; further blanks belong to the help text. The TYPE branch trims the
    // rest itself.
    if (!rest.empty()) rest.remove_prefix(1);
    if (word == "HELP") {
      FamilyState& fs = FamilyFor(name);
      if (fs.has_help) return Err(fmt::format("second HELP line for \"{}\"", name));
      fs.has_help = true;
      std::string help;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\\') {
          help += rest[i];
          continue;
        }
        // Steps on to the escaped character, and fails if the backslash was the last one.
        if (++i == rest.size()) return Err("help text ends in a lone backslash");
        if (rest[i] == '\\') {
          help += '\\';
        } else if (rest[i] == 'n') {
          help += '\n';
        } else {
          return Err(fmt::format("invalid escape sequence \"\\{}\" in help text", rest[i]));
        }
      }
      // Checked after unescaping, on the text that will be stored.
      if (!utf8::Valid(help)) return Err("help text is not valid UTF-8");
      families_[fs.index].help = std::move(help);
      return {};
    }
    rest = TrimLeft(rest);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    std::optional<MetricType> type = MetricTypeFromName(rest);
    if (!type) return Err(fmt::format("unknown metric type \"{}\"", rest));
    FamilyState& fs = FamilyFor(name);
    if (fs.has_type) return Err(fmt::format("second TYPE line for \"{}\"", name));
    // Earlier samples were filed as untyped, and changing the type now would leave their values in
    // the wrong field. A HELP line has no such limit and may come late.
    if (fs.has_samples) return Err(fmt::format("TYPE line for \"{}\" after its samples", name));
    if (*type == MetricType::kHistogram || *type == MetricType::kSummary) {
      // Samples already read under a name this family would now claim stay where they are,
      // so the same text must not later mean something else.
      for (std::string_view suffix : {"_bucket", "_sum", "_count"}) {
        // A summary has no buckets, so "x_bucket" remains an independent name beside a summary
        // "x".
        if (suffix == "_bucket" && *type == MetricType::kSummary) continue;
        auto it = states_.find(std::string(name) + std::string(suffix));
        // For example, "x_sum 3" followed by "# TYPE x summary" is refused. A family known only
        // from its HELP or TYPE line does not block.
        if (it != states_.end() && it->second.has_samples) {
          return Err(
              fmt::format("TYPE line for \"{}\" after samples of \"{}{}\"", name, name, suffix));
        }
      }
    }
    fs.has_type = true;
    families_[fs.index].type = *type;
    return {};
  }

  // Expects `s` to begin with "{" and on success leaves it just after the closing brace. An empty
  // set and a comma after the last label are accepted, as in {a="1",}.
  Error ParseLabels(std::string_view& s, std::vector<LabelPair>& labels) {
    s.remove_prefix(1);  // '{'
    while (true) {
      s = TrimLeft(s);
      if (s.empty()) return Err("label set is not closed");
      if (s.front() == '}') {
        s.remove_prefix(1);
        return {};
      }
      std::size_t n = 0;
      while (n < s.size() && !IsBlank(s[n]) && s[n] != '=' && s[n] != '}' && s[n] != ',') ++n;
      std::string_view name = s.substr(0, n);
      if (!IsValidLabelName(name)) {
        return Err(fmt::format("\"{}\" is not a valid label name", name));
      }
      s = TrimLeft(s.substr(n));
      if (s.empty() || s.front() != '=') return Err("expected \"=\" after label name");
      s = TrimLeft(s.substr(1));
      if (s.empty() || s.front() != '"') return Err("expected quoted label value");
      s.remove_prefix(1);
      std::string value;
      // Reads up to the first unescaped quote, so commas and braces inside a value are plain text.
      while (true) {
        if (s.empty()) return Err("label value is not closed");
        char c = s.front();
        s.remove_prefix(1);
        if (c == '"') break;
        if (c != '\\') {
          value += c;
          continue;
        }
        if (s.empty()) return Err("label value is not closed");
        char e = s.front();
        s.remove_prefix(1);
        if (e == '\\' || e == '"') {
          value += e;
        } else if (e == 'n') {
          value += '\n';
        } else {
          return Err(fmt::format("invalid escape sequence \"\\{}\" in label value", e));
        }
      }
      if (!utf8::Valid(value)) return Err("label value is not valid UTF-8");
      // Refused here, so the later removal of "le" or "quantile" need look for one match only.
      for (const LabelPair& l : labels) {
        if (l.name == name) return Err(fmt::format("label \"{}\" is repeated", name));
      }
      // Tested before adding, so exactly the limit is still allowed. The labels "le" and
      // "quantile" count as well.
      if (labels.size() >= limits_.max_labels_per_sample) {
        return Err(fmt::format("more than {} labels", limits_.max_labels_per_sample));
      }
      labels.push_back(LabelPair{std::string(name), std::move(value)});
      s = TrimLeft(s);
      if (!s.empty() && s.front() == ',') {
        s.remove_prefix(1);
      } else if (s.empty() || s.front() != '}') {
        return Err("expected \",\" or \"}\" after label value");
      }
    }
  }

  // Removes the label `name` from `labels` and returns its value.
  static std::optional<std::string> TakeLabel(std::vector<LabelPair>& labels,
                                              std::string_view name) {
    auto it = std::find_if(labels.begin(), labels.end(),
                           [&](const LabelPair& l) { return l.name == name; });
    if (it == labels.end()) return std::nullopt;
    std::string value = std::move(it->value);
    labels.erase(it);
    return value;
  }

  // Converts a sample value to a count, or returns nothing if that would lose something. The
  // negated comparison also catches NaN, and the bound of 2^64 keeps the cast in range and
  // excludes infinity. So 3 passes, while 3.5 and -1 do not.
  std::optional<uint64_t> ToCount(double v) const {
    if (!(v >= 0) || v >= 0x1p64 || std::floor(v) != v) return std::nullopt;
    return static_cast<uint64_t>(v);
  }

  // Splits a line into name, optional labels, value and optional timestamp, then leaves their
  // meaning to AddSample. The "{" must follow the name directly; after a blank it would be read as
  // the value and refused.
  Error ParseSample(std::string_view s) {
    if (++samples_ > limits_.max_samples) {
      return Err(fmt::format("more than {} samples", limits_.max_samples));
    }
    std::string_view name = TakeMetricName(s);
    if (!IsValidMetricName(name)) {
      return Err(fmt::format("\"{}\" is not a valid metric name", name));
    }
    std::vector<LabelPair> labels;
    if (!s.empty() && s.front() == '{') {
      if (Error err = ParseLabels(s, labels)) return err;
    }
    // Needed after a closing brace too: a{b="c"}1 is an error.
    if (s.empty() || !IsBlank(s.front())) return Err("expected a blank before the value");
    s = TrimLeft(s);
    std::size_t n = 0;
    while (n < s.size() && !IsBlank(s[n])) ++n;
    std::optional<double> value = ParseFloat(s.substr(0, n));
    // A line that ends before its value arrives here with empty text, which is not a number
    // either.
    if (!value) return Err(fmt::format("\"{}\" is not a number", s.substr(0, n)));
    s = TrimLeft(s.substr(n));
    std::optional<int64_t> timestamp;
    if (!s.empty()) {
      n = 0;
      while (n < s.size() && !IsBlank(s[n])) ++n;
      int64_t ts = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + n, ts);
      // A timestamp must be a whole number that fits 64 signed bits; a fraction such as "1.5"
      // leaves text over and is refused.
      if (ec != std::errc() || p != s.data() + n) {
        return Err(fmt::format("\"{}\" is not a timestamp", s.substr(0, n)));
      }
      timestamp = ts;
      if (!TrimLeft(s.substr(n)).empty()) return Err("unexpected text after the timestamp");
    }
    return AddSample(name, std::move(labels), *value, timestamp);
  }

  // The family a sample name belongs to, and the suffix that placed it there.
  std::pair<std::string_view, std::string_view> Resolve(std::string_view name) const {
    for (std::string_view suffix : {"_bucket", "_sum", "_count"}) {
      if (!name.ends_with(suffix)) continue;
      std::string_view base = name.substr(0, name.size() - suffix.size());
      auto it = states_.find(base);
      if (it == states_.end() || !it->second.has_type) continue;
      MetricType t = families_[it->second.index].type;
      if (t == MetricType::kHistogram || (t == MetricType::kSummary && suffix != "_bucket")) {
        return {base, suffix};
      }
    }
    return {name, ""};
  }

  // Files one sample: finds the family, takes off the label that marks a bucket or quantile, finds
  // or creates the series by its remaining labels, and stores the value in the field its type and
  // suffix call for.
  Error AddSample(std::string_view sample_name, std::vector<LabelPair> labels, double value,
                  std::optional<int64_t> timestamp) {
    auto [family_name, suffix] = Resolve(sample_name);
    FamilyState& fs = FamilyFor(family_name);
    fs.has_samples = true;
    // Taken after FamilyFor, which may enlarge the vector and invalidate earlier references.
    MetricFamily& family = families_[fs.index];

    std::optional<std::string> extra;
    if (family.type == MetricType::kHistogram) {
      if (suffix.empty()) {
        return Err(
            fmt::format("histogram sample \"{}\" lacks _bucket, _sum or _count", sample_name));
      }
      if (suffix == "_bucket") {
        // Removed from the labels so that buckets with different bounds share one series key.
        extra = TakeLabel(labels, "le");
        if (!extra) return Err("histogram bucket has no \"le\" label");
      }
    } else if (family.type == MetricType::kSummary && suffix.empty()) {
      extra = TakeLabel(labels, "quantile");
      if (!extra) return Err("summary sample has no \"quantile\" label");
    }
    std::string_view own_label = family.type == MetricType::kHistogram ? "le"
                                 : family.type == MetricType::kSummary ? "quantile"
                                                                       : "";
    // Buckets and quantile lines have lost this label already, so a match means it sits where it
    // has no place, such as x_sum{le="1"}.
    if (!own_label.empty() && TakeLabel(labels, own_label)) {
      return Err(fmt::format("\"{}\" carries the label \"{}\"", sample_name, own_label));
    }
    // Makes the order in the text irrelevant: {a="1",b="2"} and {b="2",a="1"} are the same series.
    std::sort(labels.begin(), labels.end());

    // The proposed index is that of the metric about to be appended; it is used only if the series
    // is new. The key is a copy, so the labels can still be moved into the metric below.
    auto [it, created] = fs.series.try_emplace(labels, family.metrics.size());
    if (created) {
      family.metrics.push_back(Metric{});
      fs.states.emplace_back();
      Metric& fresh = family.metrics.back();
      fresh.labels = std::move(labels);
      if (family.type == MetricType::kSummary) fresh.summary.emplace();
      if (family.type == MetricType::kHistogram) fresh.histogram.emplace();
    }
    Metric& m = family.metrics[it->second];
    SeriesState& st = fs.states[it->second];
    // A series spread over several lines keeps the last timestamp given.
    if (timestamp) m.timestamp_ms = timestamp;

    switch (family.type) {
      case MetricType::kCounter:
      case MetricType::kGauge:
      case MetricType::kUntyped: {
        std::optional<double>& slot = family.type == MetricType::kCounter ? m.counter
                                      : family.type == MetricType::kGauge ? m.gauge
                                                                          : m.untyped;
        // One line is the whole series for these types, so finding it already present means a
        // repeat.
        if (!created) return Err(fmt::format("series of \"{}\" is repeated", sample_name));
        slot = value;
        return {};
      }
      case MetricType::kSummary:
      case MetricType::kHistogram:
        break;
    }
    bool summary = family.type == MetricType::kSummary;
    uint64_t& count = summary ? m.summary->sample_count : m.histogram->sample_count;
    double& sum = summary ? m.summary->sample_sum : m.histogram->sample_sum;
    if (suffix == "_sum") {
      if (st.has_sum) return Err(fmt::format("\"{}\" is repeated", sample_name));
      st.has_sum = true;
      sum = value;
      return {};
    }
    if (suffix == "_count") {
      if (st.has_count) return Err(fmt::format("\"{}\" is repeated", sample_name));
      std::optional<uint64_t> c = ToCount(value);
      if (!c) return Err("count is not a non-negative whole number");
      st.has_count = true;
      count = *c;
      return {};
    }
    // Only bucket and quantile lines get this far, and for both `extra` was set above. The label
    // is compared as a number, so "1" and "1.0" are the same bound.
    std::optional<double> bound = ParseFloat(*extra);
    if (!bound || std::isnan(*bound)) {
      return Err(
          fmt::format("\"{}\" is not a valid {} label value", *extra, summary ? "quantile" : "le"));
    }
    if (summary) {
      auto& qs = m.summary->quantiles;
      if (*bound < 0 || *bound > 1) return Err("quantile is not between 0 and 1");
      for (const Quantile& q : qs) {
        if (q.quantile == *bound) return Err("quantile is repeated");
      }
      qs.push_back(Quantile{*bound, value});
      return {};
    }
    std::optional<uint64_t> c = ToCount(value);
    if (!c) return Err("bucket count is not a non-negative whole number");
    // Kept apart from the finite bounds, matching the writer, which produces this bucket from the
    // sample count.
    if (std::isinf(*bound) && *bound > 0) {
      if (st.inf_bucket) return Err("bucket is repeated");
      st.inf_bucket = *c;
      return {};
    }
    auto& bs = m.histogram->buckets;
    for (const Bucket& b : bs) {
      if (b.upper_bound == *bound) return Err("bucket is repeated");
    }
    bs.push_back(Bucket{*bound, *c});
    return {};
  }

  // Lines may come in any order, so quantiles and buckets are sorted once everything is read. A
  // histogram without a "_count" line takes its count from the "+Inf" bucket; if both are there,
  // "_count" stands.
  void Finish() {
    for (auto& [name, fs] : states_) {
      MetricFamily& family = families_[fs.index];
      for (std::size_t i = 0; i < family.metrics.size(); ++i) {
        Metric& m = family.metrics[i];
        if (m.summary) {
          std::sort(m.summary->quantiles.begin(), m.summary->quantiles.end(),
                    [](const Quantile& a, const Quantile& b) { return a.quantile < b.quantile; });
        }
        if (m.histogram) {
          std::sort(m.histogram->buckets.begin(), m.histogram->buckets.end(),
                    [](const Bucket& a, const Bucket& b) { return a.upper_bound < b.upper_bound; });
          const SeriesState& st = fs.states[i];
          if (!st.has_count && st.inf_bucket) m.histogram->sample_count = *st.inf_bucket;
        }
      }
    }
  }

  // A reference, so the limits must outlive the parser.
  const ParseLimits& limits_;
  std::size_t line_no_ = 0;
  std::size_t samples_ = 0;
  std::vector<MetricFamily> families_;
  // The transparent comparison allows lookups by string_view without building a string.
  std::map<std::string, FamilyState, std::less<>> states_;
};

}  // namespace

// Uses a fresh parser per call, so nothing carries over from one input to the next.
Result<std::vector<MetricFamily>> ParseText(std::string_view text, const ParseLimits& limits) {
  return Parser(limits).Run(text);
}

}  // namespace peldor::base::metrics
