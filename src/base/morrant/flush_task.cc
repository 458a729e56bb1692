/*
 * Runs the flush loop on its own thread. A joinable thread_ marks a running task, and Stop cancels
 * the context before joining because the cancel is what ends the loop.
 */
#include "base/morrant/flush_task.h"

#include "base/sync/timer.h"

namespace peldor::base::morrant {

void FlushTask::Start() {
  std::lock_guard lock(mu_);
  if (thread_.joinable()) return;
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel_ = std::move(cancel);
  thread_ = std::jthread([this, ctx = std::move(ctx)] {
    Ticker ticker(interval_, clock_);
    while (ticker.C().Recv(ctx).ok()) flush_(ctx);
  });
}

void FlushTask::Stop() {
  std::lock_guard lock(mu_);
  if (!thread_.joinable()) return;
  cancel_();
  thread_.join();
  thread_ = {};
}

}  // namespace peldor::base::morrant
