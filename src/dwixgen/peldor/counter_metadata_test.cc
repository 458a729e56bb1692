/*
 * Tests the counter-metadata bindings from request to reply: a request travels over a loopback
 * connection through the skeleton to a stub provider, and the answer comes back as a data value.
 * The stub records the arguments it gets and returns what a test has put into it, so a test sets
 * the stub first, calls, and then inspects the reply and the records. Separate cases check the
 * membership functions of four enumerations directly and supply records to the shared round-trip
 * suite.
 */
#include "dwixgen/peldor/counter_metadata.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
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

constexpr std::string_view kCounterMetadata = "com.tuvora.peldor.counter_metadata";

// One recorded list call. The filter stays optional, so that a request without a filter can be
// told from one whose filter has no fields set.
struct ListCall {
  std::string cid;
  std::optional<CounterMetadataFilterSpec> filter;
};

// Records its arguments before answering, so a call that ends in an error is recorded too. Value
// and error are returned together; a default-constructed answer counts as success, and setting it
// makes all three operations fail with that error.
class StubCounterMetadata final : public CounterMetadataProvider {
 public:
  base::Result<CounterMetadataInfo> Get(const std::string& cid, const std::string& mid,
                                        const core::ExecutionContextPtr&) override {
    gets.Add({cid, mid});
    return {info, answer};
  }
  base::Result<std::vector<CounterMetadataInfo>> GetDefault(
      const std::string& cid, const core::ExecutionContextPtr&) override {
    defaults.Add(cid);
    return {infos, answer};
  }
  base::Result<std::vector<CounterMetadataInfo>> List(
      const std::string& cid, const std::optional<CounterMetadataFilterSpec>& filter,
      const core::ExecutionContextPtr&) override {
    lists.Add({cid, filter});
    return {infos, answer};
  }

  // Zero shows that the skeleton refused a request before it reached a provider method.
  size_t Calls() const { return gets.All().size() + defaults.All().size() + lists.All().size(); }

  // Set before the calls.
  base::Error answer;
  CounterMetadataInfo info;
  std::vector<CounterMetadataInfo> infos;

  Recorded<std::pair<std::string, std::string>> gets;
  Recorded<std::string> defaults;
  Recorded<ListCall> lists;
};

// Builds list input with a counter id and a filter that is present whatever the members are: with
// "" it is a structure without fields, not an absent filter. The final brace closes the OPTIONAL
// wrapper.
std::string MetadataFilterInput(std::string_view members) {
  return R"("cid":"cpu.usage","filter":{"OPTIONAL":)" +
         Struct("com.tuvora.peldor.counter_metadata.filter_spec", members) + "}";
}

class CounterMetadataTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members) {
    return served->Call(kCounterMetadata, op, OperationInput(members));
  }

  // The order of these two members matters: members are initialised in declaration order, and the
  // skeleton being served takes the stub. GoogleTest builds a new fixture for each test, so the
  // records start empty.
  std::shared_ptr<StubCounterMetadata> stub = std::make_shared<StubCounterMetadata>();
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({NewCounterMetadataApiInterface(stub)});
};

// Every row lacks an id its operation requires: get without mid, get without cid, get_default
// without cid, and list with an explicit null filter but no cid.
TEST_F(CounterMetadataTest, AMissingCounterOrMetadataIdIsInvalidInput) {
  const std::pair<std::string_view, std::string_view> calls[] = {
      {"get", R"("cid":"cpu.usage")"},
      {"get", R"("mid":"12")"},
      {"get_default", ""},
      {"list", R"("filter":{"OPTIONAL":null})"},
  };
  for (const auto& [op, members] : calls) {
    // Created anew in each round, so that the count of 1 below covers this call alone.
    LogCapture captured;
    auto reply = Call(op, members);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << op << members;
    // The message names the received and the expected type but no field, so one expectation fits
    // all four rows.
    EXPECT_EQ(MessagesOf(reply.result.Error()),
              (std::vector<Message>{{"dwix.bindings.typeconverter.unexpected.runtime.value",
                                     {"nil", "STRING"},
                                     "Expected a value of type 'STRING', but received a value of "
                                     "type 'nil'"}}))
        << op << members;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << op << members;
  }
  EXPECT_EQ(stub->Calls(), 0u);
}

// Sends no filter, then a filter without fields, then one with the status OBSOLETE. That status is
// no member of the enumeration, as the membership test below shows, yet it must arrive as sent:
// the provider gets it unchecked.
TEST_F(CounterMetadataTest, ListPassesAnAbsentFilterAsNullAndAnyStatusUnchanged) {
  for (const std::string& members : {std::string(R"("cid":"cpu.usage")"), MetadataFilterInput(""),
                                     MetadataFilterInput(R"("status":{"OPTIONAL":"OBSOLETE"})")}) {
    auto reply = Call("list", members);
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  }
  auto lists = stub->lists.All();
  ASSERT_EQ(lists.size(), 3u);
  for (const ListCall& call : lists) EXPECT_EQ(call.cid, "cpu.usage");
  EXPECT_EQ(lists[0].filter, std::nullopt);
  ASSERT_TRUE(lists[1].filter.has_value());
  EXPECT_EQ(lists[1].filter->Status, std::nullopt);
  ASSERT_TRUE(lists[2].filter.has_value());
  EXPECT_EQ(lists[2].filter->Status, CounterMetadataCounterEditionStatusEnum("OBSOLETE"));
}

// The mid "twelve" is no number, and still the call succeeds; judging the value is left to the
// provider.
TEST_F(CounterMetadataTest, GetHandsBothIdsToTheProviderUnchanged) {
  auto reply = Call("get", R"("cid":"cpu.usage","mid":"twelve")");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(stub->gets.All(),
            (std::vector<std::pair<std::string, std::string>>{{"cpu.usage", "twelve"}}));
}

TEST_F(CounterMetadataTest, EmptySequencesAreEmptyLists) {
  for (std::string_view op : {"list", "get_default"}) {
    auto reply = Call(op, R"("cid":"cpu.usage")");
    ASSERT_TRUE(reply.result.IsSuccess()) << op << reply.body;
    ASSERT_NE(reply.result.Output(), nullptr) << op;
    EXPECT_EQ(reply.result.Output()->Type(), data::LIST) << op;
    EXPECT_TRUE(ItemsOf(reply.result.Output()).empty()) << op;
  }
  EXPECT_EQ(stub->defaults.All(), std::vector<std::string>{"cpu.usage"});
}

// One input serves all three operations, although List and GetDefault take no mid: the surplus
// member must not turn the provider's not_found into invalid input.
TEST_F(CounterMetadataTest, NotFoundReachesTheClientFromEveryOperation) {
  stub->answer = StandardError<std_errors::NotFound>("counter_metadata_not_found", "No edition");
  for (std::string_view op : {"list", "get_default", "get"}) {
    auto reply = Call(op, R"("cid":"cpu.usage","mid":"4")");
    EXPECT_EQ(ErrorName(reply.result), error_ids::kNotFound) << op;
    EXPECT_EQ(MessagesOf(reply.result.Error()),
              (std::vector<Message>{{"counter_metadata_not_found", {}, "No edition"}}))
        << op;
  }
}

// Unset optional fields must be missing from the output, while a plain field with an empty value
// must be written. The first record never sets Status, so its status is expected as "", unlike
// scale, user_info and pid.
TEST_F(CounterMetadataTest, RecordsAreWrittenWithTheirTextsUnchangedAndNullsUnset) {
  CounterMetadataInfo bare;
  bare.Cid = "disk.read";
  bare.Mid = "7";
  // LOG_N is no listed sample type (LOGN is), which shows that texts are written without a
  // membership check.
  bare.Type_ = CounterMetadataSampleTypeEnum("LOG_N");
  bare.Units = CounterMetadataMetricUnitsEnum("BYTE");
  CounterMetadataInfo full = bare;
  full.Status = CounterMetadataCounterEditionStatusEnum("DEFAULT");
  full.Scale = CounterMetadataUnitsFactorEnum("PIKO");
  full.UserInfo.emplace();
  full.UserInfo->Label = BareMessage("edition.label");
  full.UserInfo->Description = BareMessage("edition.description");
  full.Pid = "host-1";
  stub->infos = {bare, full};

  auto reply = Call("get_default", R"("cid":"disk.read")");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto items = ItemsOf(reply.result.Output());
  ASSERT_EQ(items.size(), 2u);
  const std::pair<std::string_view, std::string_view> written[] = {
      {"cid", "disk.read"}, {"mid", "7"}, {"status", ""}, {"type", "LOG_N"}, {"units", "BYTE"}};
  for (const auto& [field, text] : written) {
    ASSERT_NE(FieldOf(items[0], field), nullptr) << field << reply.body;
    EXPECT_EQ(TextOf(FieldOf(items[0], field)), text) << field;
  }
  for (std::string_view field : {"scale", "user_info", "pid"}) {
    EXPECT_EQ(FieldOf(items[0], field), nullptr) << field << reply.body;
  }
  EXPECT_EQ(TextOf(FieldOf(items[1], "status")), "DEFAULT");
  EXPECT_EQ(TextOf(FieldOf(items[1], "scale")), "PIKO");
  EXPECT_EQ(TextOf(FieldOf(items[1], "pid")), "host-1");
  EXPECT_NE(FieldOf(items[1], "user_info"), nullptr) << reply.body;
}

// Each enumeration's membership test over its values, its value count, and texts that are none.
struct EnumMembers {
  std::string_view name;
  std::span<const std::string_view> values;
  std::function<bool(std::string_view)> isMember;
  // Written out by hand, so adding or removing a value in kValues fails the test until this number
  // is changed too.
  size_t count;
};

TEST(CounterMetadataEnumsTest, MembershipIsExactlyTheListedValues) {
  const EnumMembers enums[] = {
      {"CounterEditionStatus", CounterMetadataCounterEditionStatusEnum::kValues,
       CounterMetadataCounterEditionStatusEnum::CounterMetadataCounterEditionStatusEnum_, 5},
      {"SampleType", CounterMetadataSampleTypeEnum::kValues,
       CounterMetadataSampleTypeEnum::CounterMetadataSampleTypeEnum_, 6},
      {"MetricUnits", CounterMetadataMetricUnitsEnum::kValues,
       CounterMetadataMetricUnitsEnum::CounterMetadataMetricUnitsEnum_, 22},
      {"UnitsFactor", CounterMetadataUnitsFactorEnum::kValues,
       CounterMetadataUnitsFactorEnum::CounterMetadataUnitsFactorEnum_, 29},
  };
  for (const EnumMembers& e : enums) {
    EXPECT_EQ(e.values.size(), e.count) << e.name;
    for (std::string_view value : e.values) {
      EXPECT_TRUE(e.isMember(value)) << e.name << " " << value;
      // The trailing space checks that the whole text must match: "PIKO" is a units factor, "PIKO
      // " is not.
      EXPECT_FALSE(e.isMember(std::string(value) + " ")) << e.name << " " << value;
    }
    // None of these belongs to any of the four. LOG_N and PICO are near misses of the listed LOGN
    // and PIKO, which the last two expectations confirm.
    for (std::string_view text : {"", "default", "LOG_N", "PICO", "OBSOLETE"}) {
      EXPECT_FALSE(e.isMember(text)) << e.name << " \"" << text << '"';
    }
  }
  EXPECT_TRUE(CounterMetadataUnitsFactorEnum::CounterMetadataUnitsFactorEnum_("PIKO"));
  EXPECT_TRUE(CounterMetadataSampleTypeEnum::CounterMetadataSampleTypeEnum_("LOGN"));
}

// Gives each of the two record types one case with its fields set and one default-constructed. Pid
// is optional and set to an empty text, a state that must not be confused with unset.
std::vector<RecordCase> CounterMetadataRecords() {
  CounterMetadataInfo full;
  full.Cid = "cpu.usage";
  full.Mid = "";
  full.Status = CounterMetadataCounterEditionStatusEnum("EXPERIMENTAL");
  full.Type_ = CounterMetadataSampleTypeEnum("LOG_N");
  full.Units = CounterMetadataMetricUnitsEnum("PERCENT");
  full.Scale = CounterMetadataUnitsFactorEnum("KIBI");
  full.UserInfo.emplace();
  full.UserInfo->Label = FullMessage("edition.label");
  full.UserInfo->Description = BareMessage("edition.description");
  full.Pid = "";
  CounterMetadataFilterSpec filter;
  filter.Status = CounterMetadataCounterEditionStatusEnum("OBSOLETE");
  return {
      Case("CounterMetadataInfo_set", full),
      Case("CounterMetadataInfo_unset", CounterMetadataInfo()),
      Case("CounterMetadataFilterSpec_set", filter),
      Case("CounterMetadataFilterSpec_unset", CounterMetadataFilterSpec()),
  };
}

// The case names become part of the test names, so they must be unique within the suite and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CounterMetadata, RecordRoundTripTest,
                         ::testing::ValuesIn(CounterMetadataRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
