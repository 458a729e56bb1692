/*
 * Exercises the retention-plans service through a loopback server with a stub provider, then
 * round-trips its records. The tests set the stub's output or answer, call the operation and
 * compare the raw body or the decoded result.
 */
#include "dwixgen/peldor/retention_plans.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixgen/peldor/no_input_stubs_test_util.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

class RetentionPlansTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply GetDefault() {
    return served->Call("com.tuvora.peldor.retention_plans", "get_default");
  }

  // Must stay declared before `served`, whose initializer uses it, since members are initialized
  // in declaration order. The pointer is shared, so a test can change the stub after serving has
  // begun.
  std::shared_ptr<StubRetentionPlans> stub = std::make_shared<StubRetentionPlans>();
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({NewRetentionPlansApiInterface(stub)});
};

TEST_F(RetentionPlansTest, TheMemoTravelsAsMemoUnderscoreAndEveryAgeIsWritten) {
  // Only one age is set, so the other three show that a zero is written and not left out.
  stub->output.MaxAges.Raw = 86400;
  auto bare = GetDefault();
  ASSERT_TRUE(bare.result.IsSuccess()) << bare.body;
  // The closing quote belongs to the pattern, so "memo_" does not match it.
  EXPECT_EQ(bare.body.find(R"("memo")"), std::string::npos) << bare.body;
  EXPECT_NE(bare.body.find(R"("memo_":{"OPTIONAL":null})"), std::string::npos) << bare.body;
  EXPECT_NE(bare.body.find(R"("id":"")"), std::string::npos) << bare.body;
  for (const char* age : {R"("raw":86400)", R"("minute1":0)", R"("hour1":0)", R"("week1":0)"}) {
    EXPECT_NE(bare.body.find(age), std::string::npos) << age << " in " << bare.body;
  }

  stub->output.Memo_ = "kept a day";
  auto noted = GetDefault();
  ASSERT_TRUE(noted.result.IsSuccess()) << noted.body;
  EXPECT_EQ(TextOf(FieldOf(noted.result.Output(), "memo_")), "kept a day");
  EXPECT_EQ(noted.body.find(R"("memo")"), std::string::npos) << noted.body;
}

TEST_F(RetentionPlansTest, NotFoundPassesWithItsMessagesAndInvalidArgumentIsRefused) {
  // A declared error crosses the wire with its message id and text intact.
  stub->answer = StandardError<std_errors::NotFound>("retention.none", "No default plan");
  auto missing = GetDefault();
  EXPECT_EQ(ErrorName(missing.result), error_ids::kNotFound);
  EXPECT_EQ(MessagesOf(missing.result.Error()),
            (std::vector<Message>{{"retention.none", {}, "No default plan"}}));

  // The provider may return this error, but the operation does not declare it, so the client sees
  // internal_server_error and the server logs the fault.
  stub->answer = StandardError<std_errors::InvalidArgument>("retention.bad", "Bad");
  // Created just before the second call, so the count of 1 covers that call alone.
  LogCapture captured;
  auto undeclared = GetDefault();
  EXPECT_EQ(ErrorName(undeclared.result), error_ids::kInternalServerError);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

// Each structure comes once filled and once with its defaults. The four ages differ, so two
// swapped fields would show up, and the unset plan covers the absent memo.
std::vector<RecordCase> RetentionPlansRecords() {
  RetentionPlansMaxAgesInfo ages;
  ages.Raw = 3600;
  ages.Minute1 = 86400;
  ages.Hour1 = 604800;
  ages.Week1 = 31536000;
  RetentionPlansInfo plan;
  plan.Id = "default";
  plan.MaxAges = ages;
  plan.Memo_ = "the store's plan";
  return {
      Case("RetentionPlansMaxAgesInfo_set", ages),
      Case("RetentionPlansMaxAgesInfo_unset", RetentionPlansMaxAgesInfo()),
      Case("RetentionPlansInfo_set", plan),
      Case("RetentionPlansInfo_unset", RetentionPlansInfo()),
  };
}

INSTANTIATE_TEST_SUITE_P(RetentionPlans, RecordRoundTripTest,
                         ::testing::ValuesIn(RetentionPlansRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
