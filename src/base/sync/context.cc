#include "base/sync/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace peldor::base {

const Error Canceled = Error::New("context canceled");
const Error DeadlineExceeded = Error::New("context deadline exceeded");

namespace context_internal {

// The cancellation state of one cancellable context, shared by it and its value children.
struct CancelState {
  ~CancelState() {
    // Releases the registration the parent holds for us, and our alarm.
    parent_link.Stop();
    if (alarm) alarm->Stop();
  }

  // Ends the context once; later calls do nothing.
  void End(Error error, Error why) {
    std::shared_ptr<Alarm> pending_alarm;
    std::optional<std::stop_source> stop_requested;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = std::move(error);
      cause = why ? std::move(why) : err;
      pending_alarm = std::move(alarm);
      stop_requested = stop;
    }
    done.notify_all();
    if (stop_requested) stop_requested->request_stop();
    if (pending_alarm) pending_alarm->Stop();
    // One callback at a time, each removed before it runs, so DoneCallback::Stop can tell
    // "not started" from "running".
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu);
        if (callbacks.empty()) break;
        auto first = callbacks.begin();
        running_id = first->first;
        running_thread = std::this_thread::get_id();
        fn = std::move(first->second);
        callbacks.erase(first);
      }
      fn();
      {
        std::lock_guard lock(mu);
        running_id = 0;
      }
      done.notify_all();
    }
    // The parent no longer needs to tell us about its end.
    parent_link.Stop();
  }

  std::mutex mu;
  std::condition_variable done;  // the context ended, or a callback finished running
  Error err;                     // guarded by mu
  Error cause;                   // guarded by mu
  std::map<uint64_t, std::function<void()>> callbacks;  // guarded by mu
  uint64_t next_id = 1;                                 // guarded by mu
  uint64_t running_id = 0;                              // guarded by mu
  std::thread::id running_thread;                       // guarded by mu
  std::shared_ptr<Alarm> alarm;                         // guarded by mu
  // Made by the first StopToken call: most contexts never give one out.
  std::optional<std::stop_source> stop;  // guarded by mu
  // Set before the state is shared, never changed after.
  std::optional<Time> deadline;
  DoneCallback parent_link;
};

struct Node {
  std::shared_ptr<const Node> parent;
  std::shared_ptr<CancelState> cancel;  // the nearest cancellable context; null for none
  const void* key = nullptr;            // set for a value node
  std::shared_ptr<const void> value;
};

struct Access {
  static const std::shared_ptr<const Node>& NodeOf(const Context& ctx) { return ctx.node_; }
  static Context FromNode(std::shared_ptr<const Node> node) { return Context(std::move(node)); }
  static DoneCallback Link(std::weak_ptr<CancelState> state, uint64_t id) {
    return DoneCallback(std::move(state), id);
  }
};

}  // namespace context_internal

using context_internal::Access;
using context_internal::CancelState;
using context_internal::Node;

bool DoneCallback::Stop() {
  std::shared_ptr<CancelState> state = state_.lock();
  if (!state) return false;
  std::unique_lock lock(state->mu);
  if (state->callbacks.erase(id_) > 0) return true;
  state->done.wait(lock, [&] {
    return state->running_id != id_ || state->running_thread == std::this_thread::get_id();
  });
  return false;
}

Context::Context() = default;

Context Context::Background() { return Context(); }

Error Context::Err() const {
  if (!node_ || !node_->cancel) return {};
  std::lock_guard lock(node_->cancel->mu);
  return node_->cancel->err;
}

Error Context::Cause() const {
  if (!node_ || !node_->cancel) return {};
  std::lock_guard lock(node_->cancel->mu);
  return node_->cancel->cause;
}

bool Context::IsDone() const { return static_cast<bool>(Err()); }

std::optional<Time> Context::Deadline() const {
  if (!node_ || !node_->cancel) return std::nullopt;
  return node_->cancel->deadline;
}

DoneCallback Context::OnDone(std::function<void()> fn) const {
  if (!node_ || !node_->cancel) return {};
  CancelState& state = *node_->cancel;
  {
    std::lock_guard lock(state.mu);
    if (!state.err) {
      uint64_t id = state.next_id++;
      state.callbacks.emplace(id, std::move(fn));
      return Access::Link(node_->cancel, id);
    }
  }
  fn();
  return {};
}

void Context::Wait() const {
  if (!node_ || !node_->cancel) {
    // A context that can never end: wait for ever, as a receive from a nil channel does.
    std::mutex mu;
    std::condition_variable never;
    std::unique_lock lock(mu);
    for (;;) never.wait(lock);
  }
  CancelState& state = *node_->cancel;
  std::unique_lock lock(state.mu);
  state.done.wait(lock, [&] { return static_cast<bool>(state.err); });
}

bool Context::WaitFor(Duration d) const {
  if (!node_ || !node_->cancel) {
    std::this_thread::sleep_for(d);
    return false;
  }
  CancelState& state = *node_->cancel;
  std::unique_lock lock(state.mu);
  return state.done.wait_for(lock, d, [&] { return static_cast<bool>(state.err); });
}

std::stop_token Context::StopToken() const {
  if (!node_ || !node_->cancel) return {};
  CancelState& state = *node_->cancel;
  std::lock_guard lock(state.mu);
  if (!state.stop) {
    state.stop.emplace();
    if (state.err) state.stop->request_stop();
  }
  return state.stop->get_token();
}

const void* Context::FindValue(const void* key) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->parent.get()) {
    if (n->key == key) return n->value.get();
  }
  return nullptr;
}

Context Context::AddValue(const Context& parent, const void* key,
                          std::shared_ptr<const void> value) {
  auto node = std::make_shared<Node>();
  node->parent = parent.node_;
  node->cancel = parent.node_ ? parent.node_->cancel : nullptr;
  node->key = key;
  node->value = std::move(value);
  return Context(std::move(node));
}

namespace {

// A new cancellable child of `parent` with `deadline`, linked so that it ends with the parent.
std::pair<Context, std::shared_ptr<CancelState>> NewCancellable(
    const std::shared_ptr<const Node>& parent, std::optional<Time> deadline) {
  auto state = std::make_shared<CancelState>();
  state->deadline = deadline;
  auto node = std::make_shared<Node>();
  node->parent = parent;
  node->cancel = state;
  if (parent && parent->cancel) {
    CancelState* up = parent->cancel.get();
    std::weak_ptr<CancelState> weak = state;
    // The parent runs this only while it lives, so the raw pointer to it is safe.
    auto link = [up, weak] {
      std::shared_ptr<CancelState> child = weak.lock();
      if (!child) return;
      Error err, cause;
      {
        std::lock_guard lock(up->mu);
        err = up->err;
        cause = up->cause;
      }
      child->End(err, cause);
    };
    std::unique_lock lock(up->mu);
    if (up->err) {
      lock.unlock();
      link();
    } else {
      uint64_t id = up->next_id++;
      up->callbacks.emplace(id, std::move(link));
      state->parent_link = Access::Link(parent->cancel, id);
    }
  }
  return {Access::FromNode(std::move(node)), std::move(state)};
}

}  // namespace

// The cancel functions hold their context's state, as Go's do: a component may keep
// only the cancel function and a callback registered with OnDone, and the callback must still
// run when the function is called.
//
// The states are named variables rather than structured bindings because lambdas capture them,
// which clang before 16 does not allow for a binding.
std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto made = NewCancellable(Access::NodeOf(parent), parent.Deadline());
  std::shared_ptr<CancelState> state = std::move(made.second);
  return {std::move(made.first), [state] { state->End(Canceled, Canceled); }};
}

std::pair<Context, CancelCauseFunc> WithCancelCause(const Context& parent) {
  auto made = NewCancellable(Access::NodeOf(parent), parent.Deadline());
  std::shared_ptr<CancelState> state = std::move(made.second);
  return {std::move(made.first), [state](Error cause) { state->End(Canceled, std::move(cause)); }};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Time deadline, Clock& clock) {
  std::optional<Time> inherited = parent.Deadline();
  if (inherited && *inherited <= deadline) return WithCancel(parent);
  auto made = NewCancellable(Access::NodeOf(parent), deadline);
  std::shared_ptr<CancelState> state = std::move(made.second);
  std::weak_ptr<CancelState> weak = state;
  Duration left = deadline - clock.Now();
  if (left <= Duration::zero()) {
    state->End(DeadlineExceeded, DeadlineExceeded);
  } else {
    std::shared_ptr<Alarm> alarm = clock.AfterFunc(left, [weak] {
      if (auto s = weak.lock()) s->End(DeadlineExceeded, DeadlineExceeded);
    });
    std::unique_lock lock(state->mu);
    if (state->err) {
      lock.unlock();
      alarm->Stop();
    } else {
      state->alarm = std::move(alarm);
    }
  }
  return {std::move(made.first), [state] { state->End(Canceled, Canceled); }};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout, Clock& clock) {
  return WithDeadline(parent, clock.Now() + timeout, clock);
}

// What the registration with the parent reaches: the current child, under a lock that Renew
// takes too (only the parent's end contends for it).
struct RenewableContext::Link {
  std::mutex mu;
  CancelState* current = nullptr;  // guarded by mu
  // The parent's end, once it has ended.
  Error parent_err;    // guarded by mu
  Error parent_cause;  // guarded by mu
};

RenewableContext::RenewableContext(const Context& parent)
    : link_(std::make_shared<Link>()),
      parent_(Access::NodeOf(parent)),
      deadline_(parent.Deadline()) {
  if (!parent_ || !parent_->cancel) return;  // a parent that never ends
  CancelState* up = parent_->cancel.get();
  // The parent runs this only while it lives, so the raw pointer to it is safe.
  parent_done_ = parent.OnDone([up, link = link_] {
    Error err, cause;
    {
      std::lock_guard lock(up->mu);
      err = up->err;
      cause = up->cause;
    }
    std::lock_guard lock(link->mu);
    link->parent_err = err;
    link->parent_cause = cause;
    if (link->current != nullptr) link->current->End(err, cause);
  });
}

RenewableContext::~RenewableContext() {
  {
    std::lock_guard lock(link_->mu);
    link_->current = nullptr;
  }
  parent_done_.Stop();
}

std::pair<Context, CancelCauseFunc> RenewableContext::Renew() {
  std::lock_guard lock(link_->mu);
  bool reuse = state_ && node_.use_count() == 1 && state_.use_count() == 2;
  if (reuse) {
    std::lock_guard state_lock(state_->mu);
    reuse = static_cast<bool>(state_->err);
    if (reuse) {
      state_->err = {};
      state_->cause = {};
      state_->callbacks.clear();
      state_->running_id = 0;
      state_->alarm = nullptr;
      state_->stop.reset();
    }
  }
  if (!reuse) {
    state_ = std::make_shared<CancelState>();
    state_->deadline = deadline_;
    node_ = std::make_shared<Node>();
    node_->parent = parent_;
    node_->cancel = state_;
  }
  link_->current = state_.get();
  if (link_->parent_err) state_->End(link_->parent_err, link_->parent_cause);
  return {Access::FromNode(node_),
          [state = state_](Error cause) { state->End(Canceled, std::move(cause)); }};
}

}  // namespace peldor::base
