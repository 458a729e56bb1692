// The loggers of package dbsmgr; start-up replaces them through SetLogger. Until then the
// process's main logger is taken on first use. Safe from any thread.
#pragma once

#include "plogger/package_loggers.h"

namespace peldor::dbsmgr {

PELDOR_PACKAGE_LOGGER_FUNCTIONS()

}  // namespace peldor::dbsmgr
