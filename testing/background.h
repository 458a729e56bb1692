// The context most tests run their calls under: never cancelled, without a deadline. Defined once
// here, so test files compiled together in one batch do not each define their own.
#pragma once

#include "base/sync/context.h"

namespace peldor::testing {

inline const base::Context kCtx = base::Context::Background();

}  // namespace peldor::testing
