/*
 * Checks that setupPackageLoggers routes the dwix framework's records into the main log with the
 * right level, text and source position. The test writes to two in-memory sinks, one at debug
 * level and one at warn level, logs through the framework, and then looks up single lines of the
 * captured text with LineWith.
 */
#include "main/package_loggers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "base/clock/clock.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"
#include "plogger/core.h"
#include "plogger/level.h"
#include "plogger/plogger.h"
#include "plogger/write_syncer.h"

namespace peldor {
namespace {

// The line of the one record holding `text`, or "" when none or several hold it.
std::string LineWith(const std::string& log, const std::string& text) {
  // Only text up to a newline counts as a line. A second match gives "" as well, so a record
  // written twice fails the checks just like a missing one.
  std::string found;
  size_t start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = log.substr(start, end - start);
    if (line.find(text) == std::string::npos) continue;
    if (!found.empty()) return "";
    found = line;
  }
  return found;
}

TEST(SetupPackageLoggersTest, FrameworkRecordsReachTheMainLogAtTheirLevels) {
  auto main_sink = std::make_shared<plogger::MemoryWriteSyncer>();
  auto error_sink = std::make_shared<plogger::MemoryWriteSyncer>();
  auto debug = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
  // With the threshold at Warn, this sink should hold the framework's error but not its debug
  // record.
  auto errors = std::make_shared<plogger::AtomicLevel>(plogger::Level::Warn);
  plogger::Plogger main = plogger::NewLogger(
      debug, {{main_sink, debug, false}, {error_sink, errors, false}}, base::SystemClock());
  setupPackageLoggers(main, main);

  // Made only for the line it logs.
  std::ignore = dwixruntime::l10n::NewRuntimeError(
      "dwix.data.structure.field.missing", {{"fieldName", "id"}, {"structName", "acq_spec"}});
  // The number is that of the following line, so the constant and the logging call must stay
  // directly one above the other.
  const unsigned formatted = __LINE__ + 1;
  dwixruntime::log::Debugf("converted %d values of %v", 3, "spec");
  const unsigned plain = __LINE__ + 1;
  dwixruntime::log::Info("plain record of", 2, "operands");

  const std::string missing = "Field 'id' missing from structure 'acq_spec'";
  // The tabs tie the match to a whole column, so the word ERROR inside a message would not count.
  // If LineWith returns "", find gives npos and the check fails.
  EXPECT_NE(LineWith(main_sink->Text(), missing).find("\tERROR\t"), std::string::npos);
  EXPECT_NE(LineWith(error_sink->Text(), missing), "");
  EXPECT_NE(LineWith(main_sink->Text(), "converted 3 values of spec").find("\tDEBUG\t"),
            std::string::npos);
  // Each record names the framework's call that wrote it, never this logger's own line.
  EXPECT_NE(LineWith(main_sink->Text(), missing).find("\tl10n/error.cc:"), std::string::npos)
      << main_sink->Text();
  EXPECT_NE(LineWith(main_sink->Text(), "converted 3 values of spec")
                .find("\tmain/package_loggers_test.cc:" + std::to_string(formatted) + "\t"),
            std::string::npos)
      << main_sink->Text();
  EXPECT_NE(LineWith(main_sink->Text(), "plain record of")
                .find("\tmain/package_loggers_test.cc:" + std::to_string(plain) + "\t"),
            std::string::npos)
      << main_sink->Text();
  // Finding the adapter's file name here would mean that a record took its position from Write or
  // its callers.
  EXPECT_EQ(main_sink->Text().find("package_loggers.cc:"), std::string::npos);
  EXPECT_EQ(error_sink->Text().find("converted"), std::string::npos);
  // The framework's logger is process-wide, so it is detached before the test ends; later tests
  // would otherwise keep writing to these sinks.
  dwixruntime::log::SetLogger(nullptr);
}

}  // namespace
}  // namespace peldor
