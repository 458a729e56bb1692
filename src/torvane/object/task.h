// The wrapper of a server task ("Task"), through which long-running API methods (those whose
// names end in "_Task") are awaited, cancelled and, by the task's owner, advanced.
//
// WaitForResult watches the task's "info" until its state is "success" or "error" (task/wait.h):
// on success it gives the final information (its Result holds the method's result); on "error"
// both the information and an error of torvane/task (task/error.h) whose text is the fault's
// localized message and which gives the fault record; a failure of the watch gives no
// information and that failure. A cancelled context ends the wait: the server-side wait is
// cancelled and the collector destroyed, and the wait answers the context's error
// ("context canceled") with the last information received, because the task's end was never
// seen; a failure to cancel the server-side wait is answered instead. A task that ended before
// the wait answers at the first report.
//
// Progress: with exactly one sink, each change of the information while "queued" or "running" is
// offered to the sink's queue without waiting (dropped when the receiver is not ready) and the
// final report is handed over; a report's Percentage is the task's Progress, its Detail is empty
// and its Error the task's error. The wait closes the sink's queue on every way out; the caller
// must not. With no sink, or with two or more, nothing is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/progress/report.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/task_info.h"
#include "torvane/object/common.h"

namespace peldor::torvane::object {

class Task : public Common {
 public:
  using Common::Common;

  // WaitForResult without sink, keeping only the error.
  base::Error Wait(const base::Context& ctx) const;
  // Waits until the task ends (see above); `sinks` reports progress when it holds exactly one.
  base::Result<std::optional<types::TaskInfo>> WaitForResult(
      const base::Context& ctx,
      const std::vector<std::shared_ptr<dal25::progress::Sinker>>& sinks = {}) const;

  // CancelTask.
  base::Error Cancel(const base::Context& ctx) const;
  // SetTaskState with `state` ("queued", "running", "success", "error"), `result` (any API
  // value, written with its kind; nothing for an empty holder) and `fault` (none when absent).
  base::Error SetState(const base::Context& ctx, types::TaskInfoState state, types::AnyType result,
                       std::optional<types::LocalizedMethodFault> fault) const;
  // SetTaskDescription with `description`.
  base::Error SetDescription(const base::Context& ctx, types::LocalizableMessage description) const;
  // UpdateProgress with `percentDone` as PercentDone.
  base::Error UpdateProgress(const base::Context& ctx, std::int32_t percentDone) const;
};

// The wrapper of the task `ref` on `client`.
inline constexpr auto NewTask = &New<Task>;

}  // namespace peldor::torvane::object
