/*
 * Checks the counters bindings by sending requests over a loopback connection to a skeleton backed
 * by a stub. The stub keeps the arguments it was called with and answers with the error, and for
 * list the records, that a test has set, so both directions of the conversion can be compared. One
 * test asks the skeleton for its method definitions instead of calling it, and the records at the
 * end feed the shared round-trip suite.
 */
#include "dwixgen/peldor/counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kCountersService = "com.tuvora.peldor.counters";

// Get answers a default CountersInfo whatever the id, so tests of get look at the recorded ids and
// the error rather than at the record.
class StubCounters final : public CountersProvider {
 public:
  base::Result<CountersInfo> Get(const std::string& cid,
                                 const core::ExecutionContextPtr&) override {
    gets.Add(cid);
    return {CountersInfo(), answer};
  }
  base::Result<std::vector<CountersInfo>> List(const std::optional<CountersFilterSpec>& filter,
                                               const core::ExecutionContextPtr&) override {
    lists.Add(filter);
    return {infos, answer};
  }

  // Set before the calls.
  base::Error answer;
  std::vector<CountersInfo> infos;

  Recorded<std::string> gets;
  // The optional keeps a request without a filter apart from one whose filter has no fields.
  Recorded<std::optional<CountersFilterSpec>> lists;
};

// The filter is present even for "": the structure then has no fields. The closing brace ends the
// OPTIONAL wrapper.
std::string CountersFilterInput(std::string_view members) {
  return R"("filter":{"OPTIONAL":)" + Struct("com.tuvora.peldor.counters.filter_spec", members) +
         "}";
}

class CountersTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members = "") {
    return served->Call(kCountersService, op, OperationInput(members));
  }

  // Declared in the order of need: the skeleton takes the stub, the server takes the skeleton, and
  // members are initialised in declaration order.
  std::shared_ptr<StubCounters> stub = std::make_shared<StubCounters>();
  std::shared_ptr<core::ApiInterface> skeleton = NewCountersApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// Sends no filter, a filter without fields and a full one. In the second, cid and metric arrive as
// null but types as an empty vector; in the third, "cpu.*" arrives as plain text and the types
// keep their order.
TEST_F(CountersTest, ListTakesAnEmptyInputAndUnsetFilterFieldsAsNullAndEmpty) {
  for (const std::string& members :
       {std::string(), CountersFilterInput(""),
        CountersFilterInput(R"("cid":{"OPTIONAL":"cpu.usage"},"types":{"OPTIONAL":["VM","HOST"]},)"
                            R"("metric":{"OPTIONAL":"cpu.*"})")}) {
    auto reply = Call("list", members);
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
    ASSERT_NE(reply.result.Output(), nullptr);
    EXPECT_EQ(reply.result.Output()->Type(), data::LIST);
    EXPECT_TRUE(ItemsOf(reply.result.Output()).empty());
  }
  auto filters = stub->lists.All();
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0], std::nullopt);
  ASSERT_TRUE(filters[1].has_value());
  EXPECT_EQ(filters[1]->Cid, std::nullopt);
  EXPECT_EQ(filters[1]->Metric, std::nullopt);
  EXPECT_TRUE(filters[1]->Types.empty());
  ASSERT_TRUE(filters[2].has_value());
  EXPECT_EQ(filters[2]->Cid, std::optional<std::string>("cpu.usage"));
  EXPECT_EQ(filters[2]->Metric, std::optional<std::string>("cpu.*"));
  EXPECT_EQ(filters[2]->Types, (std::vector<std::string>{"VM", "HOST"}));
}

TEST_F(CountersTest, ListAnswersTheCountersInTheProvidersOrder) {
  // mem.used comes before cpu.usage, so an answer sorted by id would fail.
  for (const char* cid : {"mem.used", "cpu.usage"}) {
    CountersInfo& info = stub->infos.emplace_back();
    info.Cid = cid;
    info.Metric = std::string(cid) + ".metric";
  }
  auto reply = Call("list");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto items = ItemsOf(reply.result.Output());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(TextOf(FieldOf(items[0], "cid")), "mem.used");
  EXPECT_EQ(TextOf(FieldOf(items[0], "metric")), "mem.used.metric");
  // An empty schema id is a set value, written like the others.
  EXPECT_EQ(TextOf(FieldOf(items[0], "resource_address_schema")), "");
  EXPECT_EQ(TextOf(FieldOf(items[1], "cid")), "cpu.usage");
}

TEST_F(CountersTest, GetWithoutACounterIdIsInvalidInput) {
  LogCapture captured;
  // The input isn't empty: it holds a filter, which get doesn't declare. The error still concerns
  // the missing cid, as the nil in the message shows.
  auto reply = Call("get", CountersFilterInput(""));
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  EXPECT_EQ(MessagesOf(reply.result.Error()),
            (std::vector<Message>{{"dwix.bindings.typeconverter.unexpected.runtime.value",
                                   {"nil", "STRING"},
                                   "Expected a value of type 'STRING', but received a value of "
                                   "type 'nil'"}}));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_TRUE(stub->gets.All().empty());
}

// Both operations declare unauthorized, so it passes with its message. not_found passes from get,
// while list replaces it with internal_server_error and an empty message list.
TEST_F(CountersTest, DeclaredErrorsPassAndNotFoundOnlyFromGet) {
  stub->answer = StandardError<std_errors::Unauthorized>("counters.denied", "Not allowed");
  for (std::string_view op : {"list", "get"}) {
    auto reply = Call(op, R"("cid":"cpu.usage")");
    EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors.unauthorized") << op;
    EXPECT_EQ(MessagesOf(reply.result.Error()),
              (std::vector<Message>{{"counters.denied", {}, "Not allowed"}}))
        << op;
  }

  stub->answer = StandardError<std_errors::NotFound>("counters.none", "No counter");
  LogCapture captured;
  auto list = Call("list");
  EXPECT_EQ(ErrorName(list.result), error_ids::kInternalServerError);
  EXPECT_TRUE(MessagesOf(list.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
  auto get = Call("get", R"("cid":"cpu.usage")");
  EXPECT_EQ(ErrorName(get.result), error_ids::kNotFound);
  // Two entries: get ran once in the loop above and once for not_found, and list never reaches
  // Get.
  EXPECT_EQ(stub->gets.All(), (std::vector<std::string>{"cpu.usage", "cpu.usage"}));
}

TEST_F(CountersTest, OnlyGetsMethodDefinitionDeclaresNotFound) {
  auto declaresNotFound = [&](std::string op) {
    auto definition =
        skeleton->MethodDefinition(core::MethodIdentifier(skeleton->Identifier(), std::move(op)));
    // EXPECT rather than ASSERT, because a failing ASSERT returns void and this lambda returns a
    // bool. The early return avoids dereferencing null, and the recorded failure keeps a missing
    // definition of list from passing as one that doesn't declare not_found.
    EXPECT_NE(definition, nullptr);
    if (definition == nullptr) return false;
    const auto& errors = definition->ErrorDefinitions();
    return std::any_of(errors.begin(), errors.end(),
                       [](const auto& e) { return e->Name() == error_ids::kNotFound; });
  };
  EXPECT_FALSE(declaresNotFound("list"));
  EXPECT_TRUE(declaresNotFound("get"));
}

std::vector<RecordCase> CountersRecords() {
  CountersInfo info;
  info.Cid = "cpu.usage";
  info.Metric = "cpu.usage.average";
  info.ResourceAddressSchema = "17";
  CountersFilterSpec filter;
  // An empty cid is a set value here, and types holds an empty element beside "VM"; the round trip
  // must keep both.
  filter.Cid = "";
  filter.Types = {"VM", ""};
  filter.Metric = "*.usage";
  return {
      Case("CountersInfo_set", info),
      Case("CountersInfo_unset", CountersInfo()),
      Case("CountersFilterSpec_set", filter),
      Case("CountersFilterSpec_unset", CountersFilterSpec()),
  };
}

// The lambda names each test after its case, so the names must be unique within this suite.
INSTANTIATE_TEST_SUITE_P(Counters, RecordRoundTripTest, ::testing::ValuesIn(CountersRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
