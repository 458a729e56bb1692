// The recovery wrapper as a hook for a pool of workers (base::ExecutorConfig::recover), so each
// task a component hands to its executor is handled as Func handles its work.
#pragma once

#include <functional>

#include "util/recoverable/recoverable.h"

namespace peldor::util::recoverable {

// Runs each task it is given under recovery with `action`. Throws base::Panic with
// NilArgumentsError() at once when `action` is empty.
std::function<void(const std::function<void()>&)> TaskHook(ActionOnPanic action);

}  // namespace peldor::util::recoverable
