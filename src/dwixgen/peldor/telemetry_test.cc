/*
 * Sends requests over a loopback server through the telemetry skeleton to a stub provider that
 * records each filter it gets and answers with what the test put into it. One direction is checked
 * by comparing the recorded filters with the request text, the other by looking at the types and
 * names in the reply. Other tests need no request: they read the REST metadata from the skeleton,
 * ask the enum about membership, convert a filter directly and give a table of records to the
 * shared round-trip suite.
 */
#include "dwixgen/peldor/telemetry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::Sorted;
using dwixruntime::provider::TextOf;
using dwixruntime::provider::TextsOf;
using Kinds = std::map<TelemetryTelemetryTypeEnum, bool>;

constexpr std::string_view kTelemetry = "com.tuvora.peldor.telemetry";

// Stands in for the real provider. The filter is recorded before the answer is returned, so an
// empty `gets` shows that the skeleton turned a request away without calling the provider.
class StubTelemetry final : public TelemetryProvider {
 public:
  base::Result<TelemetryInfo> Get(const std::optional<TelemetryFilterSpec>& filter,
                                  const core::ExecutionContextPtr&) override {
    gets.Add(filter);
    // With `answer` left at its default there is no error and the reply carries `info`.
    return {info, answer};
  }

  // Set before the calls.
  base::Error answer;
  TelemetryInfo info;

  // The optional tells a request without a filter from one whose filter has no field set.
  Recorded<std::optional<TelemetryFilterSpec>> gets;
};

// `members` is the JSON text inside the filter structure, so an empty text gives a filter that is
// present with both fields unset.
std::string FilterInput(std::string_view members) {
  return OptionalStruct("filter", "com.tuvora.peldor.telemetry.filter_spec", members);
}

class TelemetryTest : public ::testing::Test {
 protected:
  // `members` is the JSON text of the operation's input fields; the default sends no filter, which
  // the stub sees as nullopt.
  dwixruntime::provider::ProviderOverLoopback::Reply Get(std::string_view members = "") {
    return served->Call(kTelemetry, "get", OperationInput(members));
  }

  // These three are built in the order of declaration, each from the one before, and destroyed in
  // reverse, so the server goes before the skeleton and the stub it was built on.
  std::shared_ptr<StubTelemetry> stub = std::make_shared<StubTelemetry>();
  std::shared_ptr<core::ApiInterface> skeleton = NewTelemetryApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

TEST_F(TelemetryTest, TheFilterReachesTheProviderAsASetOfWhateverKindsWereListed) {
  // The order matters: the checks below find each recorded filter by its index here.
  const std::string inputs[] = {
      "",
      FilterInput(""),
      FilterInput(R"("prefix":{"OPTIONAL":"t:"},"types":{"OPTIONAL":["GAUGES","GAUGES"]})"),
      FilterInput(R"("types":{"OPTIONAL":[]})"),
      FilterInput(R"("types":{"OPTIONAL":["gauges","TIMERS","COUNTERS"]})"),
  };
  for (const std::string& input : inputs) {
    auto reply = Get(input);
    ASSERT_TRUE(reply.result.IsSuccess()) << input << reply.body;
  }
  // The calls ran one after another, so filters[i] came from inputs[i]. The size is asserted first
  // because the checks index up to 4.
  auto filters = stub->gets.All();
  ASSERT_EQ(filters.size(), 5u);
  EXPECT_EQ(filters[0], std::nullopt);
  ASSERT_TRUE(filters[1].has_value());
  EXPECT_EQ(filters[1]->Prefix, std::nullopt);
  EXPECT_EQ(filters[1]->Types, std::nullopt);
  EXPECT_EQ(filters[2]->Prefix, std::optional<std::string>("t:"));
  // GAUGES was listed twice and becomes a single key with the flag true.
  EXPECT_EQ(filters[2]->Types, Kinds({{TelemetryTelemetryTypeEnum("GAUGES"), true}}));
  // An empty list is a present, empty set, unlike an unset one.
  EXPECT_EQ(filters[3]->Types, Kinds());
  // Kinds are not checked for membership on the way in.
  EXPECT_EQ(filters[4]->Types, Kinds({{TelemetryTelemetryTypeEnum("COUNTERS"), true},
                                      {TelemetryTelemetryTypeEnum("TIMERS"), true},
                                      {TelemetryTelemetryTypeEnum("gauges"), true}}));
}

TEST_F(TelemetryTest, AFilterFieldThatIsNoTextIsInvalidInput) {
  // One wrong shape each: a number among the kinds, a number as the prefix, and a bare text where
  // the list of kinds belongs.
  for (std::string_view members :
       {R"("types":{"OPTIONAL":["GAUGES",5]})", R"("prefix":{"OPTIONAL":7})",
        R"("types":{"OPTIONAL":"GAUGES"})"}) {
    // Made anew for each input, so that the expected count of 1 concerns a single request.
    LogCapture captured;
    auto reply = Get(FilterInput(members));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << members;
    EXPECT_FALSE(MessagesOf(reply.result.Error()).empty()) << members;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << members;
  }
  // Checked once after the loop, this covers all three inputs: the refusal came before the
  // provider was called.
  EXPECT_TRUE(stub->gets.All().empty());
}

TEST_F(TelemetryTest, CountersCountInDoublesTheOthersInIntegersAndEmptyListsArePresent) {
  TelemetryTelemetryCounter& counter = stub->info.Counters.emplace_back();
  counter.Name = "t:a_count";
  counter.Count = 3;
  TelemetryTelemetryHistogram& histogram = stub->info.Histograms.emplace_back();
  histogram.Name = "t:h";
  histogram.Count = 2;
  histogram.Sum = 3.5;
  TelemetryBucket& bucket = histogram.Buckets.emplace_back();
  bucket.UpperBound = 5;
  bucket.Count = 2;
  // Added only once `histogram` and `bucket` are filled in, because growing the list may move its
  // elements and leave those references dangling. It gets a name and no buckets.
  stub->info.Histograms.emplace_back().Name = "t:bare";
  TelemetryTelemetrySummary& summary = stub->info.Summaries.emplace_back();
  summary.Name = "t:s";
  summary.Count = 100;
  summary.P99 = 99;

  auto reply = Get();
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  const data::DataValuePtr info = reply.result.Output();
  EXPECT_TRUE(ItemsOf(FieldOf(info, "gauges")).empty());
  // No gauge was added, yet the field has to be there as a list; the check for null keeps a
  // missing field from passing as an empty list.
  ASSERT_NE(FieldOf(info, "gauges"), nullptr) << reply.body;
  EXPECT_EQ(FieldOf(info, "gauges")->Type(), data::LIST);

  auto counters = ItemsOf(FieldOf(info, "counters"));
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(TextOf(FieldOf(counters[0], "name")), "t:a_count");
  // The count was set to the whole number 3 and still travels as a double, while the histogram's
  // count of 2 below travels as an integer.
  EXPECT_EQ(FieldOf(counters[0], "count")->Type(), data::DOUBLE);

  auto histograms = ItemsOf(FieldOf(info, "histograms"));
  ASSERT_EQ(histograms.size(), 2u);
  EXPECT_EQ(FieldOf(histograms[0], "count")->Type(), data::INTEGER);
  EXPECT_EQ(FieldOf(histograms[0], "sum")->Type(), data::DOUBLE);
  auto buckets = ItemsOf(FieldOf(histograms[0], "buckets"));
  ASSERT_EQ(buckets.size(), 1u);
  EXPECT_EQ(FieldOf(buckets[0], "upper_bound")->Type(), data::DOUBLE);
  EXPECT_EQ(FieldOf(buckets[0], "count")->Type(), data::INTEGER);
  // This is "t:bare", whose bucket list was never touched: it is written as an empty list and not
  // left out.
  ASSERT_NE(FieldOf(histograms[1], "buckets"), nullptr) << reply.body;
  EXPECT_EQ(FieldOf(histograms[1], "buckets")->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(FieldOf(histograms[1], "buckets")).empty());

  auto summaries = ItemsOf(FieldOf(info, "summaries"));
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(FieldOf(summaries[0], "count")->Type(), data::INTEGER);
  // Only P99 was given a value; the other seven keep their defaults and must be written as doubles
  // all the same. The count is checked apart because it is an integer.
  for (std::string_view field : {"sum", "min", "max", "median", "p75", "p95", "p99", "p999"}) {
    ASSERT_NE(FieldOf(summaries[0], field), nullptr) << field;
    EXPECT_EQ(FieldOf(summaries[0], field)->Type(), data::DOUBLE) << field;
  }
}

TEST_F(TelemetryTest, NotFoundIsDeclaredButInvalidArgumentIsNot) {
  // A declared error keeps its identity on the way to the client.
  stub->answer = StandardError<std_errors::NotFound>("telemetry.none", "Nothing");
  auto notFound = Get();
  EXPECT_EQ(ErrorName(notFound.result), error_ids::kNotFound);

  // An undeclared one is replaced by an internal server error without messages, so the text "Bad"
  // does not reach the client; the server's log has the one trace checked here.
  stub->answer = StandardError<std_errors::InvalidArgument>("telemetry.bad", "Bad");
  // Opened after the first call, so that only the refused error can be counted.
  LogCapture captured;
  auto refused = Get();
  EXPECT_EQ(ErrorName(refused.result), error_ids::kInternalServerError);
  EXPECT_TRUE(MessagesOf(refused.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

TEST_F(TelemetryTest, TheRestFormReadsTheFilterFromTheQuery) {
  // The metadata is read straight from the skeleton, without a request.
  const auto* metadata = MethodMetadata(*skeleton, "get");
  ASSERT_NE(metadata, nullptr);
  const auto& rest = metadata->RestMetadata();
  EXPECT_EQ(rest.HttpMethod(), "GET");
  EXPECT_EQ(rest.UrlTemplate(), "/stats/telemetry");
  EXPECT_EQ(rest.QueryParamsNameMap(), (dwixruntime::protocol::NameMap{{"filter.prefix", "prefix"},
                                                                       {"filter.types", "types"}}));
  EXPECT_TRUE(rest.BodyParamActualName().empty());
  // The binding is unwrapped in two steps, an optional and then the set inside it; the assertion
  // between them guards the dereference.
  auto types = bindings::BindingAs<bindings::OptionalType>(rest.ParamsTypeMap().at("filter.types"));
  ASSERT_TRUE(types);
  EXPECT_TRUE(bindings::BindingAs<bindings::SetType>(types->ElementType()));
  // The whole map is compared, so an added or dropped error fails as well. Invalid argument has no
  // entry, in line with the test above that finds it undeclared.
  EXPECT_EQ(rest.ErrorCodeMap(), (std::map<std::string, int64_t, std::less<>>{
                                     {"com.tuvora.dwix.std.errors.error", 500},
                                     {"com.tuvora.dwix.std.errors.not_found", 404},
                                     {"com.tuvora.dwix.std.errors.unauthenticated", 401},
                                     {"com.tuvora.dwix.std.errors.unauthorized", 403}}));
}

TEST(TelemetryTelemetryTypeEnumTest, MembershipIsExactlyTheFourKinds) {
  for (std::string_view text : {"COUNTERS", "GAUGES", "HISTOGRAMS", "SUMMARIES"}) {
    EXPECT_TRUE(TelemetryTelemetryTypeEnum::TelemetryTelemetryTypeEnum_(text)) << text;
  }
  // Near misses: the match is exact in case and length, so "Counters" and "GAUGES " with its
  // trailing space are refused.
  for (std::string_view text : {"gauges", "TIMERS", "", "METERS", "Counters", "GAUGES "}) {
    EXPECT_FALSE(TelemetryTelemetryTypeEnum::TelemetryTelemetryTypeEnum_(text))
        << '"' << text << '"';
  }
}

TEST(TelemetryFilterSpecTest, EveryKindOfTheSetIsWrittenWhateverItsFlag) {
  TelemetryFilterSpec filter;
  // The map serves as a set: a key counts as a member even when its flag is false, as GAUGES
  // shows.
  filter.Types = Kinds{{TelemetryTelemetryTypeEnum("GAUGES"), false},
                       {TelemetryTelemetryTypeEnum("COUNTERS"), true}};
  auto [value, errors] = filter.GetDataValue_();
  ASSERT_TRUE(errors.empty());
  // Sorted first, so the test does not depend on the order in which the kinds are written.
  EXPECT_EQ(Sorted(TextsOf(FieldOf(value, "types"))),
            (std::vector<std::string>{"COUNTERS", "GAUGES"}));
}

std::vector<RecordCase> TelemetryRecords() {
  TelemetryFilterSpec filter;
  filter.Prefix = "";
  // METERS is none of the four kinds; it is here because a record carries a kind without checking
  // its membership.
  filter.Types = Kinds{{TelemetryTelemetryTypeEnum("SUMMARIES"), true},
                       {TelemetryTelemetryTypeEnum("METERS"), true}};
  // A present set without kinds, to be kept apart from the unset one in TelemetryFilterSpec_unset.
  TelemetryFilterSpec emptyKinds;
  emptyKinds.Types = Kinds();

  TelemetryTelemetryCounter counter;
  counter.Name = "t:a_count";
  counter.Count = 3;
  TelemetryTelemetryGauge gauge;
  gauge.Name = "t:g";
  // The fractions used here, -2.5, 0.25 and 12.75, are exact in binary, so a double holds them
  // without rounding.
  gauge.Value = -2.5;
  TelemetryBucket bucket;
  bucket.UpperBound = 0.25;
  bucket.Count = 7;
  TelemetryTelemetryHistogram histogram;
  histogram.Name = "t:h";
  histogram.Count = 9;
  histogram.Sum = 12.75;
  // The same bucket twice, since a list, unlike the set of kinds, keeps duplicates.
  histogram.Buckets = {bucket, bucket};
  TelemetryTelemetrySummary summary;
  summary.Name = "t:s";
  summary.Count = 100;
  summary.Sum = 5050;
  summary.Min = 1;
  summary.Max = 100;
  summary.Median = 50;
  summary.P75 = 75;
  summary.P95 = 95;
  summary.P99 = 99;
  summary.P999 = 100;
  TelemetryInfo info;
  info.Counters = {counter};
  info.Gauges = {gauge};
  // A default histogram follows the filled one, so unset fields are also covered inside a nested
  // record.
  info.Histograms = {histogram, TelemetryTelemetryHistogram()};
  info.Summaries = {summary};
  return {
      Case("TelemetryFilterSpec_set", filter),
      Case("TelemetryFilterSpec_emptyKinds", emptyKinds),
      Case("TelemetryFilterSpec_unset", TelemetryFilterSpec()),
      Case("TelemetryTelemetryCounter_set", counter),
      Case("TelemetryTelemetryGauge_set", gauge),
      Case("TelemetryBucket_set", bucket),
      Case("TelemetryTelemetryHistogram_set", histogram),
      Case("TelemetryTelemetryHistogram_unset", TelemetryTelemetryHistogram()),
      Case("TelemetryTelemetrySummary_set", summary),
      Case("TelemetryInfo_set", info),
      Case("TelemetryInfo_unset", TelemetryInfo()),
  };
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Telemetry, RecordRoundTripTest, ::testing::ValuesIn(TelemetryRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
