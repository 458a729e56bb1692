// The package's loggers; start-up replaces them once before any component starts.
#pragma once

#include "plogger/package_loggers.h"

namespace peldor::statsprovider::implementation::invoker {

PELDOR_PACKAGE_LOGGER_FUNCTIONS()

}  // namespace peldor::statsprovider::implementation::invoker
