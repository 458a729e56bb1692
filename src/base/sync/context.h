// Context carries a cancellation signal with its cause, an optional deadline and typed request
// values down a call chain, as Go's context package does. Every blocking wait in
// the code base takes one.
//
// A Context is a cheap copyable handle; copies share one state. A derived context (WithCancel,
// WithDeadline, WithValue, ...) ends when its parent ends, never the other way round. All
// members are safe to call from several threads at once. Done callbacks run on the thread that
// ends the context (a cancel call, the clock's timer thread) and must be short.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::base {

// The error of a cancelled context, "context canceled".
extern const Error Canceled;
// The error of a context whose deadline passed, "context deadline exceeded".
extern const Error DeadlineExceeded;

// A key for a typed context value. Keys compare by address: declare each one once, e.g.
// `inline constexpr ContextKey<RequestId> kRequestIdKey{"request id"};`.
template <class T>
struct ContextKey {
  const char* name;
};

namespace context_internal {
struct Node;
struct CancelState;
struct Access;
}  // namespace context_internal

// A registration made by Context::OnDone.
class DoneCallback {
 public:
  DoneCallback() = default;
  // Removes the callback. True when it had not started and now never will; false when it has
  // run (or is running: then Stop waits until it has finished, unless called from inside it).
  bool Stop();

 private:
  friend struct context_internal::Access;
  DoneCallback(std::weak_ptr<context_internal::CancelState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}
  std::weak_ptr<context_internal::CancelState> state_;
  uint64_t id_ = 0;
};

class Context;
using CancelFunc = std::function<void()>;
using CancelCauseFunc = std::function<void(Error cause)>;

class Context {
 public:
  // The same as Background().
  Context();

  // The root context: never ends, has no deadline and no values.
  static Context Background();

  // Nil while the context runs; Canceled or DeadlineExceeded once it has ended.
  Error Err() const;
  // Why the context ended: the cause given to the cancel function (Err() when none was given,
  // or when it ended through its parent without a cause); nil while it runs.
  Error Cause() const;
  bool IsDone() const;
  // The earliest deadline along the chain, if any.
  std::optional<Time> Deadline() const;

  // The value stored under `key` by the nearest WithValue along the chain, or nullptr. The
  // pointer stays valid as long as any context derived from that WithValue lives.
  template <class T>
  const T* Value(const ContextKey<T>& key) const {
    return static_cast<const T*>(FindValue(&key));
  }

  // Calls `fn` exactly once when the context ends; at once, on this thread, when it has already
  // ended. A context that can never end (Background and its value children) never calls it.
  DoneCallback OnDone(std::function<void()> fn) const;

  // Blocks until the context ends.
  void Wait() const;
  // Blocks until the context ends or `d` of real time passes; true when it ended.
  bool WaitFor(Duration d) const;

  // A stop token requested when the context ends, for std::jthread and std::stop_callback.
  std::stop_token StopToken() const;

  template <class T>
  friend Context WithValue(const Context& parent, const ContextKey<T>& key, T value);

 private:
  friend struct context_internal::Access;
  explicit Context(std::shared_ptr<const context_internal::Node> node) : node_(std::move(node)) {}
  const void* FindValue(const void* key) const;
  static Context AddValue(const Context& parent, const void* key,
                          std::shared_ptr<const void> value);

  std::shared_ptr<const context_internal::Node> node_;
};

// Derived contexts. The returned function ends the child (and its descendants) and releases
// what the parent holds for it; calling it again does nothing.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelCauseFunc> WithCancelCause(const Context& parent);
// Ends with DeadlineExceeded at `deadline` on `clock` (at once when it has passed). A parent
// deadline that comes first stays in force.
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Time deadline,
                                            Clock& clock = SystemClock());
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout,
                                           Clock& clock = SystemClock());

// Cancellable children of one parent made one after another, each as WithCancelCause makes it,
// for a loop that needs a fresh one per item (a server connection's requests). When nothing
// refers to the previous child any more (its context and cancel function were dropped after it
// ended), the next one reuses its memory, and a child never registers with the parent: one
// registration made here ends whichever child is current when the parent ends. So the common
// case allocates nothing and takes no lock of the parent's.
//
// Renew is called from one thread at a time; the children are ordinary contexts, safe anywhere.
// Destroying this object leaves the current child as it is, no longer tied to the parent.
class RenewableContext {
 public:
  explicit RenewableContext(const Context& parent);
  ~RenewableContext();
  RenewableContext(const RenewableContext&) = delete;
  RenewableContext& operator=(const RenewableContext&) = delete;

  // The next child. The one before should have been cancelled; it is not ended here.
  std::pair<Context, CancelCauseFunc> Renew();

 private:
  struct Link;
  std::shared_ptr<Link> link_;
  DoneCallback parent_done_;
  std::shared_ptr<const context_internal::Node> parent_;
  std::optional<Time> deadline_;
  std::shared_ptr<context_internal::Node> node_;
  std::shared_ptr<context_internal::CancelState> state_;
};

template <class T>
Context WithValue(const Context& parent, const ContextKey<T>& key, T value) {
  return Context::AddValue(parent, &key, std::make_shared<const T>(std::move(value)));
}

}  // namespace peldor::base
