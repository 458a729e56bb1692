// The start-up banner: the product name drawn in large letters between star figures, then the
// runtime, the platform, the build and today's date. Printed to standard output at the very
// start and written again to the main log as one record once the loggers exist.
#pragma once

#include <string>

#include "base/clock/clock.h"

namespace peldor {

std::string RenderBanner(base::Time now);

}  // namespace peldor
