// Test support: captures what the package logs, in memory, with fresh loggers per test.
#pragma once

#include <memory>
#include <string>

#include "introspect/logger.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"

namespace peldor::introspect {

class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<plogger::MemoryWriteSyncer>()) {
    plogger::ResetForTesting({.stdout_sink = sink_, .stderr_sink = sink_});
    plogger::Plogger tele = plogger::GetTeleLogger();
    Loggers().Set(tele, plogger::FormattedLogger(tele));
  }
  ~CapturedLog() { plogger::ResetForTesting(); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_;
};

}  // namespace peldor::introspect
