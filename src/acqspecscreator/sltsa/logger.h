// The package's loggers; start-up replaces them once before any component starts.
#pragma once

#include "plogger/package_loggers.h"

namespace peldor::acqspecscreator::sltsa {

PELDOR_PACKAGE_LOGGERS()

}  // namespace peldor::acqspecscreator::sltsa
