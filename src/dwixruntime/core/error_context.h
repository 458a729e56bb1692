// ErrorContext: a cancellable context that remembers why it was cancelled. The JSON-RPC client
// hands one to the reader of a chunked reply, so that the reader's failure reaches whoever
// consumes the stream. Safe to use from several threads.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "base/errors/error.h"
#include "base/sync/context.h"

namespace peldor::dwixruntime::core {

class ErrorContext {
 public:
  explicit ErrorContext(const base::Context& parent);

  // Records `err`, then cancels the context; the error is recorded first, so a thread that has
  // seen the context end reads it from Err(). A later Cancel records its newer error.
  void Cancel(base::Error err);
  // The recorded error when there is one; otherwise the context's own (none while it runs).
  base::Error Err() const;
  // The embedded context: its deadline, its end and its values.
  const base::Context& Context() const { return ctx_; }

 private:
  base::Context ctx_;
  base::CancelFunc cancel_;
  mutable std::mutex mu_;
  base::Error err_;
};

// Records an error as a call's cause and cancels the call (the tracing hook's error function).
using ErrorFunc = std::function<void(base::Error)>;

// A new cancellable child of `parentCtx` with no error recorded.
std::shared_ptr<ErrorContext> WithErrorContext(const base::Context& parentCtx);

}  // namespace peldor::dwixruntime::core
