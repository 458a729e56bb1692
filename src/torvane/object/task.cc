/*
 * Drives a server task: waits for its end and sends changes to it. Waiting goes through task::Wait
 * with the client's default property collector, and its outcome is adjusted here so that a
 * cancelled wait is not mistaken for a finished task. The remaining methods are single remote
 * calls made through Plain, which give back just an error.
 */
#include "torvane/object/task.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/property/collector.h"
#include "torvane/task/wait.h"

namespace peldor::torvane::object {

base::Error Task::Wait(const base::Context& ctx) const { return WaitForResult(ctx).err; }

base::Result<std::optional<types::TaskInfo>> Task::WaitForResult(
    const base::Context& ctx,
    const std::vector<std::shared_ptr<dal25::progress::Sinker>>& sinks) const {
  std::shared_ptr<dal25::progress::Sinker> sink = sinks.size() == 1 ? sinks.front() : nullptr;
  auto [info, err] = task::Wait(ctx, r, property::DefaultCollector(c), std::move(sink));
  // The information is passed on together with the error, since a task that ended in "error" has
  // both.
  if (err) return {std::move(info), err};
  // The wait ends without error when the caller's cancellation cut it short: the task's end was
  // never seen, so that is no success.
  const bool ended = info && (info->State.value == "success" || info->State.value == "error");
  if (!ended) {
    // The context is asked only when no end was seen, so a task that finished just before the
    // cancellation keeps its result.
    if (base::Error cancelled = ctx.Err()) return {std::move(info), cancelled};
  }
  return {std::move(info), {}};
}

base::Error Task::Cancel(const base::Context& ctx) const {
  return Plain<dal25::methods::CancelTask, AsNone>(ctx, *this);
}

base::Error Task::SetState(const base::Context& ctx, types::TaskInfoState state,
                           types::AnyType result,
                           std::optional<types::LocalizedMethodFault> fault) const {
  return Plain<dal25::methods::SetTaskState, AsNone>(ctx, *this, std::move(state),
                                                     std::move(result), std::move(fault));
}

base::Error Task::SetDescription(const base::Context& ctx,
                                 types::LocalizableMessage description) const {
  return Plain<dal25::methods::SetTaskDescription, AsNone>(ctx, *this, std::move(description));
}

base::Error Task::UpdateProgress(const base::Context& ctx, std::int32_t percentDone) const {
  return Plain<dal25::methods::UpdateProgress, AsNone>(ctx, *this, percentDone);
}

}  // namespace peldor::torvane::object
