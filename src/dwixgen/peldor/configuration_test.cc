/*
 * Checks how the configuration skeleton treats input, output and errors around a stub provider.
 * Most tests go through the loopback server with hand-written JSON, which allows input that a
 * typed client could not build; one invokes the skeleton directly with data values. The stub
 * records the updates and counts the gets, so a test can tell whether a call reached the provider.
 * Enum membership and the round trips of the records are tested on their own.
 */
#include "dwixgen/peldor/configuration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kConfiguration = "com.tuvora.peldor.configuration";

class StubConfiguration final : public ConfigurationProvider {
 public:
  // Hands back info and answer together; while answer is left at its default, the call succeeds.
  base::Result<ConfigurationInfo> Get(const core::ExecutionContextPtr&) override {
    gets++;
    return {info, answer};
  }
  // Records the spec before answering, so an update is seen even when the stub returns an error.
  base::Error Update(const ConfigurationUpdateSpec& spec,
                     const core::ExecutionContextPtr&) override {
    updates.Add(spec);
    return answer;
  }

  // Set before the calls.
  base::Error answer;
  ConfigurationInfo info;

  std::atomic<int> gets = 0;
  Recorded<ConfigurationUpdateSpec> updates;
};

// Gives a single member of the operation's input, not a whole JSON document; Call wraps it through
// OperationInput. With empty members the spec is still present, as a structure without fields.
std::string UpdateInput(std::string_view members) {
  return R"("update_spec":)" + Struct("com.tuvora.peldor.configuration.update_spec", members);
}

class ConfigurationTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members) {
    return served->Call(kConfiguration, op, OperationInput(members));
  }

  // The order of these three matters: the skeleton is built from the stub, and the server from the
  // skeleton. The skeleton is kept as a member so that a test can also invoke it without the
  // server.
  std::shared_ptr<StubConfiguration> stub = std::make_shared<StubConfiguration>();
  std::shared_ptr<core::ApiInterface> skeleton = NewConfigurationApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

TEST_F(ConfigurationTest, ALevelThatIsNoTextIsInvalidInput) {
  LogCapture captured;
  // The level is the number 5 where a text is expected, a wrong kind, so the skeleton refuses it
  // itself and the stub records no update.
  auto reply = Call("update", UpdateInput(R"("log_level":{"OPTIONAL":5})"));
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  EXPECT_FALSE(MessagesOf(reply.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_TRUE(stub->updates.All().empty());
}

TEST_F(ConfigurationTest, UpdatePassesAnyLevelTextAndAnAbsentOneAsNull) {
  // Lower-case "info" is not one of the enumeration's values, yet it must arrive unchanged.
  auto lower = Call("update", UpdateInput(R"("log_level":{"OPTIONAL":"info"})"));
  ASSERT_TRUE(lower.result.IsSuccess()) << lower.body;
  // Here the spec is sent but has no log_level member. The void result is then written as a null
  // output.
  auto absent = Call("update", UpdateInput(""));
  ASSERT_TRUE(absent.result.IsSuccess()) << absent.body;
  EXPECT_NE(absent.body.find(R"("output":null)"), std::string::npos) << absent.body;

  auto updates = stub->updates.All();
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].LogLevel, ConfigurationLogLevelEnum("info"));
  EXPECT_EQ(updates[1].LogLevel, std::nullopt);
}

TEST_F(ConfigurationTest, GetNeverLooksAtItsInput) {
  stub->info.LogLevel = ConfigurationLogLevelEnum("VERBOSE");
  // Neither a null input nor a plain string is the structure an operation normally receives. They
  // are passed directly because Call would wrap its members in a well-formed input.
  for (const data::DataValuePtr& input :
       std::vector<data::DataValuePtr>{nullptr, data::NewStringValue("no structure")}) {
    auto result = InvokeDirectly(*skeleton, "get", input);
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_EQ(TextOf(FieldOf(result.Output(), "log_level")), "VERBOSE");
  }
  EXPECT_EQ(stub->gets, 2);
}

TEST_F(ConfigurationTest, GetWritesAnyLevelAndRefusesAnUndeclaredError) {
  // A level outside the enumeration is written as it stands in this direction too.
  stub->info.LogLevel = ConfigurationLogLevelEnum("LOUD");
  auto reply = Call("get", "");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "log_level")), "LOUD");

  std_errors::InvalidArgument invalid;
  // The stub's error carries no messages, and the internal server error that replaces it must
  // carry none either.
  invalid.Messages = std::vector<dwixlib::dwix::std_::LocalizableMessage>{};
  stub->answer = std_errors::ToError(invalid);
  LogCapture captured;
  auto refused = Call("get", "");
  EXPECT_EQ(ErrorName(refused.result), error_ids::kInternalServerError);
  EXPECT_TRUE(MessagesOf(refused.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

TEST(ConfigurationLogLevelEnumTest, MembershipIsExactlyTheSixValues) {
  for (std::string_view text : {"NONE", "ERROR", "WARNING", "INFO", "VERBOSE", "TRIVIA"}) {
    EXPECT_TRUE(ConfigurationLogLevelEnum::ConfigurationLogLevelEnum_(text)) << text;
  }
  // Matching is exact: a change of case, the empty text and even a trailing newline after INFO all
  // fail.
  for (std::string_view text : {"info", "", "LOUD", "DEBUG", "INFO\n"}) {
    EXPECT_FALSE(ConfigurationLogLevelEnum::ConfigurationLogLevelEnum_(text)) << '"' << text << '"';
  }
}

// "LOUD" is included because a round trip must also keep a level that the enumeration does not
// list.
std::vector<RecordCase> ConfigurationRecords() {
  ConfigurationUpdateSpec update;
  update.LogLevel = ConfigurationLogLevelEnum("TRIVIA");
  ConfigurationInfo info;
  info.LogLevel = ConfigurationLogLevelEnum("LOUD");
  return {
      Case("ConfigurationUpdateSpec_set", update),
      Case("ConfigurationUpdateSpec_unset", ConfigurationUpdateSpec()),
      Case("ConfigurationInfo_set", info),
      Case("ConfigurationInfo_unset", ConfigurationInfo()),
  };
}

INSTANTIATE_TEST_SUITE_P(Configuration, RecordRoundTripTest,
                         ::testing::ValuesIn(ConfigurationRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
