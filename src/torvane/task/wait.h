// Waiting for a server task to finish: its "info" property is watched with the property
// collector's wait loop until the state is "success" or "error", with optional progress
// reports to a sink.
//
// Intermediate reports ("queued", "running") are offered without waiting and dropped when the
// sink is not ready; the final report waits until the sink takes it (or the context ends). The
// sink's queue is closed on every way out.
#pragma once

#include <memory>
#include <optional>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/progress/report.h"
#include "torvane/dal25/types/task_info.h"
#include "torvane/property/collector.h"

namespace peldor::torvane::task {

namespace types = dal25::types;

// The task's last information, and its failure (task/error.h) when it ended in "error". A
// failure of the wait (a missing "info" ends it with that fault, an unknown state with
// "unknown state: <state>") gives no information. When `ctx` is cancelled and the server's wait
// is cancelled, the latest information (none when none came) and no error.
base::Result<std::optional<types::TaskInfo>> Wait(const base::Context& ctx,
                                                  const types::ManagedObjectReference& ref,
                                                  const property::Collector& pc,
                                                  std::shared_ptr<dal25::progress::Sinker> s);

}  // namespace peldor::torvane::task
