// For tests: routes one package's log records into memory, at debug level, for as long as the
// capture lives; the package's loggers go back to the process's main ones afterwards.
//
//   plogger::LogCapture log(dbs::Loggers());
//   ... run the code ...
//   EXPECT_NE(log.Text().find("Provider not found"), std::string::npos);
#pragma once

#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "plogger/core.h"
#include "plogger/formatted_logger.h"
#include "plogger/loggers.h"
#include "plogger/package_loggers.h"
#include "plogger/plogger.h"
#include "plogger/write_syncer.h"

namespace peldor::plogger {

class LogCapture {
 public:
  explicit LogCapture(PackageLoggers& loggers) : loggers_(loggers) {
    auto level = std::make_shared<AtomicLevel>(Level::Debug);
    Plogger lg = NewLogger(level, {{sink_, level}}, base::SystemClock());
    loggers_.Set(lg, FormattedLogger(lg));
  }
  ~LogCapture() { loggers_.Set(GetLogger(), GetFormattedLogger()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const { return sink_->Text(); }

 private:
  PackageLoggers& loggers_;
  std::shared_ptr<MemoryWriteSyncer> sink_ = std::make_shared<MemoryWriteSyncer>();
};

}  // namespace peldor::plogger
