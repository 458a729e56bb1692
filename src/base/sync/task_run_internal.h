// Running one task of an executor inside its recovery hook; shared by Executor and
// ElasticExecutor, not for direct use.
#pragma once

#include <string>

#include "base/sync/executor.h"

namespace peldor::base::sync_internal {

// Runs `task` inside `recover` (or, when that is null, catching everything); whatever escapes is
// reported on standard error under `name`, so the thread that runs it lives on.
void RunTask(const std::string& name, const RecoveryHook& recover, Task& task);

}  // namespace peldor::base::sync_internal
