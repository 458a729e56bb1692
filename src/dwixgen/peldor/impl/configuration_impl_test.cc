/*
 * Calls the configuration service as a client would and checks both its replies and the state of
 * the process logger behind it. Tests that need a starting level set it directly through plogger,
 * so that a refused or empty update can be told from one that took effect. A process logger has to
 * exist before a level can be read or set, which is why most tests create one first and the last
 * one avoids it.
 */
#include "dwixgen/peldor/impl/configuration_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwix/common/logger.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/impl/served_impls_test_util.h"
#include "plogger/log_capture.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwixruntime::provider::FieldOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kConfiguration = "com.tuvora.peldor.configuration";

// An empty level leaves the log_level member out altogether, which is how a test sends an update
// without a level. Update("INFO") instead yields a structure holding "log_level":"INFO".
std::string Update(std::string_view level) {
  return R"("update_spec":)" +
         Struct("com.tuvora.peldor.configuration.update_spec",
                level.empty() ? "" : R"("log_level":")" + std::string(level) + R"(")");
}

// A process logger of its own on a memory sink, built fresh for each test and dropped after it.
class ConfigurationImplTest : public ::testing::Test {
 protected:
  void SetUp() override { plogger::ResetForTesting({.stdout_sink = mainLog}); }
  void TearDown() override { plogger::ResetForTesting(); }

  // Reads through the service and not through plogger, so that a comparison also covers the naming
  // done in Get.
  std::string LevelRead() {
    auto reply = served.Call(kConfiguration, "get");
    EXPECT_TRUE(reply.result.IsSuccess()) << reply.body;
    return TextOf(FieldOf(reply.result.Output(), "log_level"));
  }

  std::shared_ptr<plogger::MemoryWriteSyncer> mainLog =
      std::make_shared<plogger::MemoryWriteSyncer>();
  // The configuration service reads no store, so the repository can stay empty.
  ServedImpls served{dwix::common::Repository{}};
};

TEST_F(ConfigurationImplTest, EachLevelReadsBackAsTheTableSays) {
  plogger::GetLogger();
  struct Case {
    std::string_view set;
    std::string_view read;
  };
  // Neighbouring cases read back differently, so an update that changed nothing would fail the
  // next comparison. TRIVIA is the one name here that does not read back as itself.
  for (const Case& c :
       {Case{"TRIVIA", "VERBOSE"}, Case{"ERROR", "ERROR"}, Case{"WARNING", "WARNING"},
        Case{"VERBOSE", "VERBOSE"}, Case{"INFO", "INFO"}}) {
    auto reply = served.Call(kConfiguration, "update", Update(c.set));
    ASSERT_TRUE(reply.result.IsSuccess()) << c.set << ": " << reply.body;
    EXPECT_EQ(LevelRead(), c.read) << c.set;
  }
  // Set straight on the logger, Fatal is still answered with a name of the API.
  ASSERT_FALSE(plogger::SetLoggerLevel(plogger::Level::Fatal));
  EXPECT_EQ(LevelRead(), "ERROR");
}

TEST_F(ConfigurationImplTest, ALevelOutsideTheApisIsRefusedWithTheLevelAsSent) {
  plogger::GetLogger();
  // The starting level differs from what any of the names below could suggest except warning, and
  // the check after each refusal compares against it.
  ASSERT_FALSE(plogger::SetLoggerLevel(plogger::Level::Warn));
  // Names match by exact case: WARNING and INFO are accepted, "warning" and "Info" are not.
  for (std::string_view level : {"warning", "NONE", "Info"}) {
    auto reply = served.Call(kConfiguration, "update", Update(level));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << level;
    auto messages = MessagesOf(reply.result.Error());
    ASSERT_EQ(messages.size(), 1u) << reply.body;
    EXPECT_EQ(messages[0].id, kLogLevelInvalid);
    EXPECT_NE(messages[0].defaultMessage.find("The log level " + std::string(level) + " is"),
              std::string::npos)
        << messages[0].defaultMessage;
    EXPECT_EQ(plogger::GetLoggerLevel().value, plogger::Level::Warn) << level;
  }
}

TEST_F(ConfigurationImplTest, AnUpdateWithoutALevelChangesNothing) {
  plogger::GetLogger();
  ASSERT_FALSE(plogger::SetLoggerLevel(plogger::Level::Info));
  auto reply = served.Call(kConfiguration, "update", Update(""));
  EXPECT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(plogger::GetLoggerLevel().value, plogger::Level::Info);
}

TEST_F(ConfigurationImplTest, ErrorKeepsDebugRecordsOfEveryPackageOutOfTheMainLog) {
  plogger::PackageLoggers somePackage;  // takes the main logger on first use, as packages do
  // This record must show up, or the absence of the later debug record would prove nothing.
  somePackage.Logger().Debug("before the change");
  auto reply = served.Call(kConfiguration, "update", Update("ERROR"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // The logger was already in use before the update, so this shows that the new level reaches
  // existing loggers too.
  somePackage.Logger().Debug("after the change");
  somePackage.Logger().Error("an error still shows");
  const std::string text = mainLog->Text();
  EXPECT_NE(text.find("before the change"), std::string::npos) << text;
  EXPECT_EQ(text.find("after the change"), std::string::npos) << text;
  EXPECT_NE(text.find("an error still shows"), std::string::npos) << text;
}

TEST_F(ConfigurationImplTest, WithoutAProcessLoggerBothOperationsFailAndSaySo) {
  // This test never calls GetLogger, so plogger has no logger to read from or set.
  plogger::LogCapture log(Loggers());
  // Its first record would otherwise build a process logger.
  plogger::LogCapture errorsLog(dwix::common::Loggers());
  auto get = served.Call(kConfiguration, "get");
  EXPECT_EQ(ErrorName(get.result), "com.tuvora.dwix.std.errors.error");
  EXPECT_EQ(
      MessagesOf(get.result.Error()),
      (std::vector<Message>{
          {std::string(kConfigurationGetFailed), {}, "The configuration could not be read."}}));

  auto update = served.Call(kConfiguration, "update", Update("WARNING"));
  EXPECT_EQ(ErrorName(update.result), "com.tuvora.dwix.std.errors.error");
  auto messages = MessagesOf(update.result.Error());
  ASSERT_EQ(messages.size(), 1u) << update.body;
  EXPECT_EQ(messages[0].id, kConfigurationUpdateFailed);
  // WARNING was sent, but the text carries the logger's own spelling.
  EXPECT_EQ(messages[0].defaultMessage, "The log level could not be set to warn.");

  const std::string text = log.Text();
  for (std::string_view record : {"could not get logger level", "could not set logger level"}) {
    const size_t at = text.find(record);
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts at the record's message, so a cause logged only before it does not count.
    EXPECT_NE(text.find("Logger not found", at), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
