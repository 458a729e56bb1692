// The package's loggers; start-up replaces them once before any component starts.
#pragma once

#include "plogger/package_loggers.h"

namespace peldor::oapdatadispatcher {

PELDOR_PACKAGE_LOGGERS()

inline plogger::Plogger Log() { return Loggers().Logger(); }

}  // namespace peldor::oapdatadispatcher
