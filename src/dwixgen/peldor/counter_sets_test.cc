/*
 * Drives the counter-sets bindings with a stub provider behind the real skeleton, mostly over a
 * loopback connection. A test sets the stub's answer, sends a request and then checks the reply
 * and what the stub recorded. The cases cover the conversion of input, the output of unset and
 * empty fields, and the treatment of errors an operation doesn't declare; the records at the end
 * feed the shared round-trip suite.
 */
#include "dwixgen/peldor/counter_sets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/data/scalar_values.h"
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

constexpr std::string_view kCounterSets = "com.tuvora.peldor.counter_sets";

// Get and List share one answer, which stands for success while it is default-constructed. List
// has no argument worth recording, so its calls are just counted.
class StubCounterSets final : public CounterSetsProvider {
 public:
  base::Result<CounterSetsInfo> Get(const std::string& counterSet,
                                    const core::ExecutionContextPtr&) override {
    gets.Add(counterSet);
    return {info, answer};
  }
  base::Result<std::vector<CounterSetsInfo>> List(const core::ExecutionContextPtr&) override {
    lists++;
    return {sets, answer};
  }

  // Set before the calls.
  base::Error answer;
  CounterSetsInfo info;
  std::vector<CounterSetsInfo> sets;

  Recorded<std::string> gets;
  std::atomic<int> lists = 0;
};

class CounterSetsTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members = "") {
    return served->Call(kCounterSets, op, OperationInput(members));
  }

  std::shared_ptr<StubCounterSets> stub = std::make_shared<StubCounterSets>();
  // Kept as a member so that a test can also invoke the skeleton without the server. Members are
  // initialised in declaration order, and the skeleton needs the stub, the server the skeleton.
  std::shared_ptr<core::ApiInterface> skeleton = NewCounterSetsApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// A missing id and the number 7 are both refused: the parameter must be a text, and 7 isn't
// converted to "7".
TEST_F(CounterSetsTest, GetWithoutATextualCounterSetIsInvalidInput) {
  for (std::string_view members : {"", R"("counter_set":7)"}) {
    LogCapture captured;
    auto reply = Call("get", members);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << members;
    EXPECT_FALSE(MessagesOf(reply.result.Error()).empty()) << members;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << members;
  }
  EXPECT_TRUE(stub->gets.All().empty());
}

TEST_F(CounterSetsTest, GetHandsAnyTextToTheProviderUnchanged) {
  // An id that differs from both requested ones shows that the reply carries the provider's
  // record, not an echo of the request.
  stub->info.Id = "3";
  for (std::string_view members : {R"("counter_set":"abc")", R"("counter_set":"")"}) {
    auto reply = Call("get", members);
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
    EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), "3");
  }
  EXPECT_EQ(stub->gets.All(), (std::vector<std::string>{"abc", ""}));
}

TEST_F(CounterSetsTest, ListWithoutSetsIsAnEmptyList) {
  auto reply = Call("list");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  ASSERT_NE(reply.result.Output(), nullptr);
  EXPECT_EQ(reply.result.Output()->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(reply.result.Output()).empty());
  EXPECT_EQ(stub->lists, 1);
}

TEST_F(CounterSetsTest, ASetWithoutUserInfoOrCountersWritesAnUnsetFieldAndAnEmptyList) {
  CounterSetsInfo bare;
  bare.Id = "1";
  CounterSetsInfo full;
  full.Id = "2";
  // emplace_back returns the new element and back() then reaches the same one, so Cid and Mid
  // belong to one counter.
  full.Counters.emplace_back().Cid = "cpu.usage";
  full.Counters.back().Mid = "12";
  stub->sets = {bare, full};
  auto reply = Call("list");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto items = ItemsOf(reply.result.Output());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(TextOf(FieldOf(items[0], "id")), "1");
  auto counters = FieldOf(items[0], "counters");
  ASSERT_NE(counters, nullptr) << reply.body;
  EXPECT_EQ(counters->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(counters).empty());
  EXPECT_EQ(FieldOf(items[0], "user_info"), nullptr) << reply.body;
  auto fullCounters = ItemsOf(FieldOf(items[1], "counters"));
  ASSERT_EQ(fullCounters.size(), 1u);
  EXPECT_EQ(TextOf(FieldOf(fullCounters[0], "cid")), "cpu.usage");
  EXPECT_EQ(TextOf(FieldOf(fullCounters[0], "mid")), "12");
}

// Get declares not_found and invalid_argument, list declares neither. The same provider answer is
// therefore replaced with internal_server_error in list and passed on in get.
TEST_F(CounterSetsTest, ListRefusesTheErrorsOnlyGetDeclares) {
  const std::pair<base::Error, Message> answers[] = {
      {StandardError<std_errors::NotFound>("sets.none", "No set 9"), {"sets.none", {}, "No set 9"}},
      {StandardError<std_errors::InvalidArgument>("sets.bad", "Bad id"),
       {"sets.bad", {}, "Bad id"}},
  };
  for (const auto& [err, message] : answers) {
    stub->answer = err;
    LogCapture captured;
    auto reply = Call("list");
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInternalServerError) << err.Text();
    // The provider's message is dropped, yet the messages field must still be written.
    EXPECT_NE(FieldOf(reply.result.Error(), "messages"), nullptr) << "an empty list, not none";
    EXPECT_TRUE(MessagesOf(reply.result.Error()).empty()) << err.Text();
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);

    // The stub still holds the same error, so this call shows it passing unchanged where it is
    // declared.
    auto get = Call("get", R"("counter_set":"9")");
    EXPECT_EQ(ErrorName(get.result), err.Text());
    EXPECT_EQ(MessagesOf(get.result.Error()), std::vector<Message>{message}) << get.body;
  }
}

// Neither a null input nor a text in place of a structure may fail, since list declares no
// parameters to convert. The skeleton is invoked directly because Call would wrap its members in
// an operation input.
TEST_F(CounterSetsTest, ListNeverLooksAtItsInput) {
  for (const data::DataValuePtr& input :
       std::vector<data::DataValuePtr>{nullptr, data::NewStringValue("no structure")}) {
    auto result = InvokeDirectly(*skeleton, "list", input);
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_TRUE(ItemsOf(result.Output()).empty());
  }
  EXPECT_EQ(stub->lists, 2);
}

std::vector<RecordCase> CounterSetsRecords() {
  CounterSetsInfo full;
  full.Id = "";
  // The two counters differ in Mid: unset for mem.used, set but empty for cpu.usage. The round
  // trip must keep these states apart.
  full.Counters.emplace_back().Cid = "mem.used";
  full.Counters.emplace_back().Cid = "cpu.usage";
  full.Counters.back().Mid = "";
  full.UserInfo.emplace();
  full.UserInfo->Label = FullMessage("set.label");
  full.UserInfo->Description = BareMessage("set.description");
  return {
      Case("CounterSetsInfo_set", full),
      Case("CounterSetsInfo_unset", CounterSetsInfo()),
  };
}

INSTANTIATE_TEST_SUITE_P(CounterSets, RecordRoundTripTest,
                         ::testing::ValuesIn(CounterSetsRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
