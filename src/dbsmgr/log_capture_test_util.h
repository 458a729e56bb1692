// For the package's tests: routes the package's log records into memory for one test.
#pragma once

#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "dbsmgr/logger.h"
#include "plogger/core.h"
#include "plogger/formatted_logger.h"
#include "plogger/loggers.h"
#include "plogger/plogger.h"
#include "plogger/write_syncer.h"

namespace peldor::dbsmgr {

// Lasts from construction to destruction and takes debug records too, which the connection-string
// log needs. Create it before the call under test.
class LogCapture {
 public:
  LogCapture() {
    auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
    plogger::Plogger lg = plogger::NewLogger(level, {{sink_, level}}, base::SystemClock());
    SetLogger(lg, plogger::FormattedLogger(lg));
  }
  // Goes back to plogger's own loggers, not to those set before, so an inner capture would also
  // end an outer one.
  ~LogCapture() { SetLogger(plogger::GetLogger(), plogger::GetFormattedLogger()); }
  // A copy's destructor would end the capture while the original was still in use.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_ =
      std::make_shared<plogger::MemoryWriteSyncer>();
};

}  // namespace peldor::dbsmgr
