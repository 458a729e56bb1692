// For the package's tests: routes the package's log records into memory for one test.
#pragma once

#include "dbs/records/logger.h"
#include "plogger/log_capture.h"

namespace peldor::dbs {

class LogCapture : public plogger::LogCapture {
 public:
  LogCapture() : plogger::LogCapture(Loggers()) {}
};

}  // namespace peldor::dbs
