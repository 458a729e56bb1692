/*
 * Checks the exact lines the DefaultLogger writes to standard error, and that SetLogger swaps the
 * process-wide logger.
 */
#include "dwixruntime/log/logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::log {
namespace {

// Each record of the default logger is one standard-error line after the local date and time.
TEST(DefaultLoggerTest, WritesOneStampedLinePerRecord) {
  ::testing::internal::CaptureStderr();
  Errorf("x %d", 3);
  Error("a", 1, "b", 2);
  // Sprint puts a blank only between two operands that are both not strings, so a, 1, 2, b becomes
  // "a1 2b".
  Info("a", 1, 2, "b");
  // One verb but two operands: the surplus one shows up as Go's EXTRA mark.
  Debugf("%s", "y", "extra");
  const std::string out = ::testing::internal::GetCapturedStderr();
  const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";
  EXPECT_TRUE(
      std::regex_match(out, std::regex(stamp + "x 3\n" + stamp + "a 1 b 2\n" + stamp + "a1 2b\n" +
                                       stamp + R"(y%!\(EXTRA string=extra\)\n)")))
      << out;
}

TEST(SetLoggerTest, ReplacesTheLoggerAndNullPutsTheDefaultBack) {
  {
    LogCapture captured;
    Infof("n=%d", 5);
    Debug("d");
    ASSERT_EQ(captured.Records().size(), 2u);
    EXPECT_EQ(captured.Count(LogCapture::kInfo, "n=5"), 1);
    EXPECT_EQ(captured.Count(LogCapture::kDebug, "d"), 1);
  }
  // Null installs a fresh DefaultLogger, whatever the capture left in place.
  SetLogger(nullptr);
  EXPECT_NE(dynamic_cast<DefaultLogger*>(&Log()), nullptr);
}

}  // namespace
}  // namespace peldor::dwixruntime::log
