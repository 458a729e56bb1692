/*
 * Derives a cancellable child context and guards the recorded cause with a mutex; Err prefers that
 * cause to the context's own error.
 */
#include "dwixruntime/core/error_context.h"

namespace peldor::dwixruntime::core {

ErrorContext::ErrorContext(const base::Context& parent) {
  auto [ctx, cancel] = base::WithCancel(parent);
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
}

void ErrorContext::Cancel(base::Error err) {
  {
    std::lock_guard lock(mu_);
    err_ = std::move(err);
  }
  // Called with the lock released, so a thread it wakes can enter Err() at once.
  cancel_();
}

base::Error ErrorContext::Err() const {
  {
    std::lock_guard lock(mu_);
    if (err_) return err_;
  }
  return ctx_.Err();
}

std::shared_ptr<ErrorContext> WithErrorContext(const base::Context& parentCtx) {
  return std::make_shared<ErrorContext>(parentCtx);
}

}  // namespace peldor::dwixruntime::core
