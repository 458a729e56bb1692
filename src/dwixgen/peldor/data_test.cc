/*
 * Checks the data binding in both directions over a loopback server: what a filter on the wire
 * becomes when it reaches the provider, and what the provider's page or error becomes when it
 * reaches the client. A stub records the filters and answers with a page or error set by the test.
 * The REST mapping is read from the skeleton's metadata without a call, and the records are handed
 * to the shared round-trip test at the end.
 */
#include "dwixgen/peldor/data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dwixgen/peldor/family_rest_test_util.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/data/scalar_values.h"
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
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kDataService = "com.tuvora.peldor.data";

class StubData final : public DataProvider {
 public:
  // Records the filter before answering, so calls that end in an error are recorded as well.
  base::Result<DataDataPointsResult> QueryDataPoints(const std::optional<DataFilterSpec>& filter,
                                                     const core::ExecutionContextPtr&) override {
    queries.Add(filter);
    // The error decides the outcome: with `answer` left at its default the call succeeds with
    // `result`, otherwise the client gets an error.
    return {result, answer};
  }

  // Set before the calls.
  base::Error answer;
  DataDataPointsResult result;

  // One entry per call that reached the provider, in call order; nullopt stands for a call without
  // a filter.
  Recorded<std::optional<DataFilterSpec>> queries;
};

// Even with no members this yields a filter that is present but has nothing set, which is not the
// same as leaving the parameter out.
std::string DataFilterInput(std::string_view members) {
  return OptionalStruct("filter", "com.tuvora.peldor.data.filter_spec", members);
}

DataDataPoint DataPointOf(std::string cid, std::string mid, std::string rid, int64_t ts,
                          double val) {
  DataDataPoint p;
  p.Cid = std::move(cid);
  p.Mid = std::move(mid);
  p.Rid = std::move(rid);
  p.Ts = ts;
  p.Val = val;
  return p;
}

class DataTest : public ::testing::Test {
 protected:
  // The default leaves the filter out of the input altogether.
  dwixruntime::provider::ProviderOverLoopback::Reply Query(std::string_view members = "") {
    return served->Call(kDataService, "query_data_points", OperationInput(members));
  }

  // Each member is built from the one above it and destroyed before it, so the server never
  // outlives the skeleton it serves.
  std::shared_ptr<StubData> stub = std::make_shared<StubData>();
  std::shared_ptr<core::ApiInterface> skeleton = NewDataApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

TEST_F(DataTest, TheFilterReachesTheProviderAsGivenOrAsNone) {
  // Three stages of a filter: left out, present without fields, and present with all eight fields
  // set.
  for (const std::string& members :
       {std::string(), DataFilterInput(""),
        DataFilterInput(R"("start":{"OPTIONAL":10},"end":{"OPTIONAL":20},)"
                        R"("cid":{"OPTIONAL":"cpu.usage"},"metric":{"OPTIONAL":"cpu.*"},)"
                        R"("types":{"OPTIONAL":["VM","HOST"]},)"
                        R"("resources":{"OPTIONAL":["type.VM=vm-1"]},)"
                        R"("order":{"OPTIONAL":"true"},"page":{"OPTIONAL":"15_3"})")}) {
    auto reply = Query(members);
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  }
  auto filters = stub->queries.All();
  ASSERT_EQ(filters.size(), 3u);
  // The recorded filters follow the order of the inputs. The first is nullopt and the second a
  // present spec with unset fields: a provider can tell them apart, and has to handle both.
  EXPECT_EQ(filters[0], std::nullopt);
  ASSERT_TRUE(filters[1].has_value());
  EXPECT_EQ(filters[1]->Start, std::nullopt);
  EXPECT_EQ(filters[1]->Types, std::nullopt);
  EXPECT_EQ(filters[1]->Page, std::nullopt);
  ASSERT_TRUE(filters[2].has_value());
  EXPECT_EQ(filters[2]->Start, std::optional<int64_t>(10));
  EXPECT_EQ(filters[2]->End, std::optional<int64_t>(20));
  EXPECT_EQ(filters[2]->Cid, std::optional<std::string>("cpu.usage"));
  EXPECT_EQ(filters[2]->Metric, std::optional<std::string>("cpu.*"));
  EXPECT_EQ(filters[2]->Types, (std::optional<std::vector<std::string>>({"VM", "HOST"})));
  // The resource and the page token arrive as the plain strings that were sent; the binding does
  // not split or interpret them.
  EXPECT_EQ(filters[2]->Resources, (std::optional<std::vector<std::string>>({"type.VM=vm-1"})));
  EXPECT_EQ(filters[2]->Order, std::optional<std::string>("true"));
  EXPECT_EQ(filters[2]->Page, std::optional<std::string>("15_3"));
}

// `start` is an integer on the wire, so a boolean fails conversion. The empty record of queries
// shows that this happens before the provider is called.
TEST_F(DataTest, AStartOfAnotherKindIsInvalidInputAndTheProviderIsNotCalled) {
  LogCapture captured;
  auto reply = Query(DataFilterInput(R"("start":{"OPTIONAL":true})"));
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_TRUE(stub->queries.All().empty());
}

TEST_F(DataTest, ThePageTravelsWithItsPointsAndNextOnlyWhenSet) {
  // The second value is a negative whole number: it must still travel as a double, which is why it
  // is read back as a DoubleValue, while `ts` is read as an IntegerValue.
  stub->result.DataPoints = {DataPointOf("cpu.usage", "7", "12", 1700000000, 1.5),
                             DataPointOf("mem.used", "9", "13", 1700000001, -2)};
  stub->result.Next = "1700000001_1";
  auto reply = Query();
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto points = ItemsOf(FieldOf(reply.result.Output(), "data_points"));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(TextOf(FieldOf(points[0], "cid")), "cpu.usage");
  EXPECT_EQ(TextOf(FieldOf(points[0], "mid")), "7");
  EXPECT_EQ(TextOf(FieldOf(points[0], "rid")), "12");
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(FieldOf(points[0], "ts"))->Value(), 1700000000);
  EXPECT_EQ(data::ValueAs<data::DoubleValue>(FieldOf(points[1], "val"))->Value(), -2);
  EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "next")), "1700000001_1");

  // A default result has no points and no next token. The two are sent differently: the points as
  // an empty list, the token as a field without a value.
  stub->result = DataDataPointsResult();
  auto empty = Query();
  ASSERT_TRUE(empty.result.IsSuccess()) << empty.body;
  auto list = FieldOf(empty.result.Output(), "data_points");
  // Checked by itself because a missing field would otherwise pass for an empty list.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(list).empty());
  EXPECT_EQ(FieldOf(empty.result.Output(), "next"), nullptr);
}

TEST_F(DataTest, DeclaredErrorsPassAndOthersAreTheServersFault) {
  // InvalidArgument is among the operation's declared errors, so it reaches the client with its
  // message id and text unchanged.
  stub->answer = StandardError<std_errors::InvalidArgument>(
      "com.tuvora.peldor.data_points_invalid_order", "Bad order");
  auto refused = Query();
  EXPECT_EQ(ErrorName(refused.result), error_ids::kInvalidArgument);
  EXPECT_EQ(
      MessagesOf(refused.result.Error()),
      (std::vector<Message>{{"com.tuvora.peldor.data_points_invalid_order", {}, "Bad order"}}));

  // NotFound is not declared, so the client gets internal_server_error and the server logs the
  // mismatch. The capture starts after the first query, so the count belongs to this call alone.
  stub->answer = StandardError<std_errors::NotFound>("data.none", "No data");
  LogCapture captured;
  auto notFound = Query();
  EXPECT_EQ(ErrorName(notFound.result), error_ids::kInternalServerError);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

TEST_F(DataTest, TheRestFormIsAGetWithEveryFilterFieldAQueryParameter) {
  ExpectFamilyRestMetadata(*skeleton);
  const auto* metadata = MethodMetadata(*skeleton, "query_data_points");
  ASSERT_NE(metadata, nullptr);
  const auto& rest = metadata->RestMetadata();
  EXPECT_EQ(rest.HttpMethod(), "GET");
  EXPECT_EQ(rest.UrlTemplate(), "/stats/data/dp");
  EXPECT_EQ(rest.SuccessCode(), 200);
  EXPECT_TRUE(rest.PathParamsNameMap().empty());
  EXPECT_TRUE(rest.HeaderParamsNameMap().empty());
  EXPECT_TRUE(rest.BodyParamActualName().empty());
  const dwixruntime::protocol::NameMap query = {
      {"filter.start", "start"},   {"filter.end", "end"},     {"filter.cid", "cid"},
      {"filter.metric", "metric"}, {"filter.types", "types"}, {"filter.resources", "rsrcs"},
      {"filter.order", "order"},   {"filter.page", "page"}};
  // Compared as a whole map, so a filter field added to the binding's query parameters must be
  // added here too.
  EXPECT_EQ(rest.QueryParamsNameMap(), query);
  // The parameter types are looked up by the same full path, such as `filter.start`. Each must be
  // Optional, or a GET without that parameter would lack a required value.
  for (const auto& [path, name] : query) {
    EXPECT_TRUE(bindings::BindingAs<bindings::OptionalType>(rest.ParamsTypeMap().at(path))) << path;
  }
  // The status codes belong to the declared errors: declaring another one in the binding changes
  // this map.
  EXPECT_EQ(rest.ErrorCodeMap(),
            (dwixruntime::protocol::StatusMap{{"com.tuvora.dwix.std.errors.error", 500},
                                              {"com.tuvora.dwix.std.errors.invalid_argument", 400},
                                              {"com.tuvora.dwix.std.errors.unauthenticated", 401},
                                              {"com.tuvora.dwix.std.errors.unauthorized", 403}}));
}

// Pairs filled records with unset ones and mixes in edge values: a start of 0, which is set and
// must not turn into unset, an empty string among the types, a negative time stamp, and 1e300,
// which a float could not hold.
std::vector<RecordCase> DataRecords() {
  DataFilterSpec filter;
  filter.Start = 0;
  filter.End = 1700000000;
  filter.Cid = "cpu.usage";
  filter.Metric = "cpu.*";
  filter.Types = std::vector<std::string>{"VM", ""};
  filter.Resources = std::vector<std::string>{"type.VM.moid=vm-1"};
  filter.Order = "false";
  filter.Page = "1700000000_5200";
  DataDataPointsResult page;
  // The second point has only empty and zero fields, and still has to come back as a point of the
  // list.
  page.DataPoints = {DataPointOf("cpu.usage", "7", "12", 1700000000, 0.25),
                     DataPointOf("", "", "", 0, 0)};
  page.Next = "1700000000_2";
  return {
      Case("DataFilterSpec_set", filter),
      Case("DataFilterSpec_unset", DataFilterSpec()),
      Case("DataDataPoint_set", DataPointOf("mem.used", "3", "99", -5, 1e300)),
      Case("DataDataPointsResult_set", page),
      Case("DataDataPointsResult_unset", DataDataPointsResult()),
  };
}

// The case names become part of the test names, so they must be unique in the list and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Data, RecordRoundTripTest, ::testing::ValuesIn(DataRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
