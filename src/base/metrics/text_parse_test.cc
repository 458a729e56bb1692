/*
 * Exercises ParseText against text it must accept and text it must refuse. The accepting side
 * fills a fresh Registry, gathers it, writes it with WriteText and expects the parsed families to
 * equal the gathered ones, so writer and parser are held to each other. A hand-written exposition
 * then covers spellings that are checked value by value instead. The refusing side is a table of
 * short inputs, each paired with the line its error must name, followed by inputs that just pass
 * or just meet small ParseLimits. A new metric kind or syntax rule is covered by adding a row to
 * the matching table.
 */
#include "base/metrics/text_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/process_collector.h"
#include "base/metrics/registry.h"
#include "base/metrics/text_format.h"
#include "base/metrics/vec.h"

namespace peldor::base::metrics {
namespace {

// The name becomes the suffix of the generated test name, so it must be unique in the table and
// hold only letters, digits and underscores.
struct RoundTripCase {
  const char* name;
  std::function<void(Registry&)> fill;
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ParserReadsOurOwnExpositionBackToTheSameFamilies) {
  Registry r;
  GetParam().fill(r);
  auto [families, gather_err] = r.Gather();
  ASSERT_FALSE(gather_err);
  // An empty gather would make the comparison below hold without parsing a single sample.
  ASSERT_FALSE(families.empty());
  std::string text;
  ASSERT_FALSE(WriteText(families, text));
  auto [parsed, err] = ParseText(text);
  ASSERT_FALSE(err) << err.Text() << "\n" << text;
  // Whole families are compared, so order, help, type, labels and the exact bits of ordinary
  // doubles must survive. A value rounded when written fails here.
  EXPECT_EQ(parsed, families) << text;
}

// Built on first use and alive until the process ends, because summaries keep working through its
// address when a case runs, long after the table was built. Nothing here moves it, so results do
// not depend on real time.
FakeClock& TestClock() {
  static FakeClock clock;
  return clock;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RoundTripTest,
    testing::Values(
        RoundTripCase{"counter",
                      [](Registry& r) {
                        auto c = std::make_shared<Counter>(Opts{"a:b_c", ""});
                        r.MustRegister(c);
                        c->Add(2.5);
                      }},
        RoundTripCase{
            "gauges_with_help_and_special_values",
            [](Registry& r) {
              // HELP text is one line, so the newline and the backslash have to be escaped when
              // written and restored when read.
              auto g = std::make_shared<Gauge>(Opts{"g", "Two\nlines \\ slash"});
              r.MustRegister(g);
              g->Set(-1e300);
              auto inf = std::make_shared<Gauge>(Opts{"inf", ""});
              r.MustRegister(inf);
              inf->Set(std::numeric_limits<double>::infinity());
              r.MustRegister(std::make_shared<GaugeFunc>(Opts{"tiny", "t"}, [] { return 1e-300; }));
            }},
        RoundTripCase{"labelled_vector",
                      [](Registry& r) {
                        // The names are declared out of alphabetical order on purpose: Collect
                        // emits labels by name, so code precedes path in the families being
                        // compared.
                        auto v = std::make_shared<GaugeVec>(
                            Opts{"v", ""}, std::vector<std::string>{"path", "code"});
                        r.MustRegister(v);
                        v->WithLabelValues({"/x\"y\\z\n", "200"})->Set(3);
                        // The empty value must come back as a label of its own; dropping it would
                        // change the series and fail the comparison.
                        v->WithLabelValues({"", "500"})->Set(0.1);
                        v->WithLabelValues({"caf\xc3\xa9", "404"})->Set(7);
                      }},
        RoundTripCase{"histograms",
                      [](Registry& r) {
                        auto h = std::make_shared<Histogram>(HistogramOpts{"h", "H."});
                        r.MustRegister(h);
                        for (double x : {0.001, 0.2, 0.2, 4.0, 50.0}) h->Observe(x);
                        // With bounds 1 and 2, the 1.5 below gives cumulative buckets 0 and 1,
                        // while the 9 lies above both and shows up only in the total count.
                        auto v = std::make_shared<HistogramVec>(HistogramOpts{"hv", "", {1, 2}},
                                                                std::vector<std::string>{"op"});
                        r.MustRegister(v);
                        v->WithLabelValues({"read"})->Observe(1.5);
                        v->WithLabelValues({"write"})->Observe(9);
                      }},
        RoundTripCase{"summaries",
                      [](Registry& r) {
                        auto s = std::make_shared<Summary>(
                            SummaryOpts{.name = "s", .help = "S.", .clock = &TestClock()});
                        r.MustRegister(s);
                        // Values run from 0.5 to 500 in halves, which doubles hold exactly, so the
                        // sum is exactly 250250.
                        for (int i = 1; i <= 1000; ++i) s->Observe(i * 0.5);
                        auto v = std::make_shared<SummaryVec>(
                            SummaryOpts{.name = "sv", .help = "", .clock = &TestClock()},
                            std::vector<std::string>{"k"});
                        r.MustRegister(v);
                        v->WithLabelValues({"a"})->Observe(3);
                      }},
        RoundTripCase{"process_metrics",
                      [](Registry& r) { r.MustRegister(NewProcessCollector()); }}),
    [](const testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

TEST(TextParseTest, ReadsHandWrittenExposition) {
  // Mixes forms our own tests of the writer do not pin down: a carriage return before the newline,
  // a trailing comma in a label set, blanks around labels and between fields, buckets and
  // quantiles out of order, and a histogram without a _count sample.
  const char* text =
      "# A comment, then a blank line\n"
      "\n"
      "# HELP http_requests_total The total number of HTTP requests.\r\n"
      "# TYPE http_requests_total counter\n"
      "http_requests_total{method=\"post\",code=\"200\",} 1027 1395066363000\n"
      "http_requests_total{ method = \"post\" , code=\"400\" }    3   1395066363000\n"
      "# TYPE rpc histogram\n"
      "rpc_bucket{le=\"0.5\"} 1\n"
      "rpc_bucket{le=\"0.1\"} 0\n"
      "rpc_bucket{le=\"+Inf\"} 4\n"
      "rpc_sum 9.5\n"
      "# TYPE q summary\n"
      "q{quantile=\"0.9\"} 8\n"
      "q{quantile=\"0.5\"} 4.5e0\n"
      "q_count 10\n"
      "plain_sum -Inf\n"
      "nan_value NaN\n";
  auto [families, err] = ParseText(text);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(families.size(), 5u);

  const MetricFamily& http = families[0];
  EXPECT_EQ(http.help, "The total number of HTTP requests.");
  EXPECT_EQ(http.type, MetricType::kCounter);
  ASSERT_EQ(http.metrics.size(), 2u);
  // Labels come back sorted by name, although the text puts method first.
  EXPECT_EQ(http.metrics[0].labels, (std::vector<LabelPair>{{"code", "200"}, {"method", "post"}}));
  EXPECT_EQ(http.metrics[0].counter, 1027);
  EXPECT_EQ(http.metrics[1].timestamp_ms, 1395066363000);

  const HistogramValue& rpc = *families[1].metrics.at(0).histogram;
  // Buckets are sorted by bound, and the +Inf one is left out of the list because it only supplies
  // the count.
  EXPECT_EQ(rpc.buckets, (std::vector<Bucket>{{0.1, 0}, {0.5, 1}}));
  EXPECT_EQ(rpc.sample_count, 4u);  // from the +Inf bucket
  EXPECT_EQ(rpc.sample_sum, 9.5);

  const SummaryValue& q = *families[2].metrics.at(0).summary;
  EXPECT_EQ(q.quantiles, (std::vector<Quantile>{{0.5, 4.5}, {0.9, 8}}));
  EXPECT_EQ(q.sample_count, 10u);

  // The _sum ending has no meaning here, since no summary or histogram called plain was declared;
  // the sample keeps its full name.
  EXPECT_EQ(families[3].name, "plain_sum");
  EXPECT_EQ(families[3].type, MetricType::kUntyped);
  EXPECT_EQ(families[3].metrics.at(0).untyped, -std::numeric_limits<double>::infinity());
  // NaN is unequal to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(*families[4].metrics.at(0).untyped));
}

// The text is a std::string rather than a C string so that a row can carry a NUL byte.
struct MalformedCase {
  const char* name;
  std::string text;
  std::size_t line;
};

class MalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, IsRefusedWithTheLineNumber) {
  auto [families, err] = ParseText(GetParam().text);
  ASSERT_TRUE(err) << "accepted: " << GetParam().text;
  const ParseError* pe = err.As<ParseError>();
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->line, GetParam().line) << err.Text();
  if (GetParam().line > 0) {
    EXPECT_TRUE(err.Text().starts_with("line " + std::to_string(GetParam().line) + ": "))
        << err.Text();
  }
  EXPECT_TRUE(families.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedTest,
    testing::Values(
        MalformedCase{"no_value", "m\n", 1}, MalformedCase{"not_a_number", "ok 1\nm abc\n", 2},
        MalformedCase{"bad_timestamp", "m 1 12.5\n", 1},
        MalformedCase{"trailing_text", "m 1 2 3\n", 1},
        MalformedCase{"bad_metric_name", "9m 1\n", 1},
        MalformedCase{"open_label_set", "m{a=\"b\" 1\n", 1},
        MalformedCase{"unclosed_label_value", "m{a=\"b} 1\n", 1},
        MalformedCase{"unquoted_label_value", "m{a=b} 1\n", 1},
        MalformedCase{"empty_label_name", "m{,} 1\n", 1},
        MalformedCase{"bad_label_name", "m{a-b=\"1\"} 1\n", 1},
        MalformedCase{"bad_escape", "m{a=\"\\x\"} 1\n", 1},
        MalformedCase{"repeated_label", "m{a=\"1\",a=\"2\"} 1\n", 1},
        MalformedCase{"label_not_utf8", "m{a=\"\xff\"} 1\n", 1},
        MalformedCase{"missing_blank", "m{a=\"1\"}1\n", 1},
        MalformedCase{"unknown_type", "# TYPE m bogus\n", 1},
        MalformedCase{"second_type", "# TYPE m counter\n# TYPE m gauge\n", 2},
        MalformedCase{"type_after_samples", "m 1\n# TYPE m counter\n", 2},
        MalformedCase{"second_help", "# HELP m a\n# HELP m b\n", 2},
        MalformedCase{"help_bad_escape", "# HELP m \\q\n", 1},
        MalformedCase{"help_bad_name", "# HELP 1m x\n", 1},
        MalformedCase{"repeated_series", "m{a=\"1\"} 1\nm{a=\"1\"} 2\n", 2},
        MalformedCase{"bucket_without_le", "# TYPE h histogram\nh_bucket 1\n", 2},
        MalformedCase{"histogram_without_suffix", "# TYPE h histogram\nh 1\n", 2},
        MalformedCase{"bad_le", "# TYPE h histogram\nh_bucket{le=\"x\"} 1\n", 2},
        MalformedCase{"negative_count", "# TYPE h histogram\nh_count -1\n", 2},
        MalformedCase{"fractional_bucket", "# TYPE h histogram\nh_bucket{le=\"1\"} 0.5\n", 2},
        MalformedCase{"repeated_sum", "# TYPE h histogram\nh_sum 1\nh_sum 1\n", 3},
        MalformedCase{"summary_without_quantile", "# TYPE s summary\ns 1\n", 2},
        MalformedCase{"quantile_out_of_range", "# TYPE s summary\ns{quantile=\"2\"} 1\n", 2},
        MalformedCase{"repeated_quantile",
                      "# TYPE s summary\ns{quantile=\"0.5\"} 1\ns{quantile=\"0.5\"} 2\n", 3},
        MalformedCase{"sum_with_le", "# TYPE h histogram\nh_sum{le=\"1\"} 1\n", 2},
        MalformedCase{"two_le_labels", "# TYPE h histogram\nh_bucket{le=\"1\",le=\"2\"} 1\n", 2},
        MalformedCase{"count_with_quantile", "# TYPE s summary\ns_count{quantile=\"1\"} 1\n", 2},
        MalformedCase{"type_after_sum_samples", "h_sum 1\n# TYPE h histogram\n", 2},
        MalformedCase{"type_after_count_samples", "s_count 1\n# TYPE s summary\n", 2},
        MalformedCase{"nul_in_name", std::string("m\0x 1\n", 6), 1}),
    [](const testing::TestParamInfo<MalformedCase>& p) { return std::string(p.param.name); });

TEST(TextParseTest, LimitsAreErrorsNotCrashes) {
  ParseLimits limits{
      .max_bytes = 64, .max_line_bytes = 16, .max_samples = 2, .max_labels_per_sample = 1};
  EXPECT_EQ(ParseText(std::string(65, '\n'), limits).err.As<ParseError>()->line, 0u);
  // The second line has 18 bytes against a limit of 16.
  EXPECT_EQ(ParseText("m 1\nlong_metric_name 1\n", limits).err.As<ParseError>()->line, 2u);
  EXPECT_EQ(ParseText("a 1\nb 1\nc 1\n", limits).err.As<ParseError>()->line, 3u);
  EXPECT_EQ(ParseText("m{a=\"\",b=\"\"} 1", limits).err.As<ParseError>()->line, 1u);
  // Exactly max_samples samples are accepted, so the limit is inclusive.
  EXPECT_FALSE(ParseText("a 1\nb 1\n", limits).err);
}

TEST(TextParseTest, EmptyInputHasNoFamilies) {
  auto [families, err] = ParseText("");
  EXPECT_FALSE(err);
  EXPECT_TRUE(families.empty());
}

}  // namespace
}  // namespace peldor::base::metrics
