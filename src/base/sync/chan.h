// Chan<T>: a channel as in Go, moving items between threads.
//
// Capacity 0 is a true hand-over: a send completes only when a receiver takes the item.
// Capacity N buffers up to N items. Close is idempotent; after it every send fails (it never
// crashes) and receivers drain the buffered items before they see "closed".
//
// A Chan is a cheap copyable handle; copies share one channel. Every member is safe to call
// from several threads at once. Items are moved, never copied. Select (select.h) waits on
// several channels at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/sync/context.h"
#include "base/sync/select_internal.h"

namespace peldor::base {

enum class RecvStatus {
  kItem,      // an item was received
  kClosed,    // the channel is closed and empty
  kCanceled,  // the context ended first
};

template <class T>
struct RecvResult {
  RecvStatus status = RecvStatus::kClosed;
  std::optional<T> item;  // set when status is kItem

  bool ok() const { return status == RecvStatus::kItem; }
};

class Select;

template <class T>
class Chan {
 public:
  explicit Chan(std::size_t capacity = 0) : state_(std::make_shared<State>(capacity)) {}

  // Sends without waiting. False when the channel is full or closed; on a capacity-0 channel
  // true only when a receiver is waiting. The item is dropped when false is returned.
  bool TrySend(T item) const {
    std::lock_guard lock(state_->mu);
    if (state_->closed) return false;
    return state_->HandToReceiver(item) || state_->Buffer(item);
  }

  // Sends, waiting for room or a receiver. False when the channel is closed (also while
  // waiting) or `ctx` has ended (even with room in the channel); the item is then dropped.
  bool Send(const Context& ctx, T item) const {
    SendCase c(state_, std::move(item));
    sync_internal::Case* cases[] = {&c};
    sync_internal::Outcome r = sync_internal::RunSelect(cases, false, ctx);
    return r.index == 0 && r.ok;
  }

  // Receives, waiting for an item, the close of the empty channel or the end of `ctx`. An ended
  // context wins over a ready item, which stays in the channel.
  RecvResult<T> Recv(const Context& ctx) const {
    RecvResult<T> result;
    RecvCase c(state_, &result.item);
    sync_internal::Case* cases[] = {&c};
    sync_internal::Outcome r = sync_internal::RunSelect(cases, false, ctx);
    if (r.index < 0) {
      result.status = RecvStatus::kCanceled;
    } else {
      result.status = r.ok ? RecvStatus::kItem : RecvStatus::kClosed;
    }
    return result;
  }

  // Receives without waiting: nullopt when no item is ready (empty, or closed and drained).
  std::optional<T> TryRecv() const {
    std::optional<T> out;
    std::lock_guard lock(state_->mu);
    state_->TakeLocked(out);
    return out;
  }

  // Closes the channel: waiting senders fail, waiting receivers see "closed" once the buffer is
  // empty. Closing again does nothing.
  void Close() const {
    std::lock_guard lock(state_->mu);
    if (state_->closed) return;
    state_->closed = true;
    for (auto& r : state_->recvq) {
      std::lock_guard wl(r.w->mu);
      if (r.w->Claimable()) r.w->Fire(r.index, false);
    }
    for (auto& s : state_->sendq) {
      std::lock_guard wl(s.w->mu);
      if (s.w->Claimable()) s.w->Fire(s.index, false);
    }
    state_->recvq.clear();
    state_->sendq.clear();
  }

  bool IsClosed() const {
    std::lock_guard lock(state_->mu);
    return state_->closed;
  }
  // The number of buffered items.
  std::size_t Len() const {
    std::lock_guard lock(state_->mu);
    return state_->buf.size();
  }
  std::size_t Cap() const { return state_->cap; }

  friend bool operator==(const Chan& a, const Chan& b) { return a.state_ == b.state_; }

 private:
  friend class Select;

  struct RecvWaiter {
    sync_internal::Waiter* w;
    int index;
    std::optional<T>* slot;
  };
  struct SendWaiter {
    sync_internal::Waiter* w;
    int index;
    T* item;
  };

  // All members guarded by mu.
  struct State {
    explicit State(std::size_t capacity) : cap(capacity) {}

    // Gives `item` to a waiting receiver, if any still waits.
    bool HandToReceiver(T& item) {
      while (!recvq.empty()) {
        RecvWaiter r = recvq.front();
        recvq.pop_front();
        std::lock_guard wl(r.w->mu);
        if (!r.w->Claimable()) continue;
        *r.slot = std::move(item);
        r.w->Fire(r.index, true);
        return true;
      }
      return false;
    }

    bool Buffer(T& item) {
      if (buf.size() >= cap) return false;
      buf.push_back(std::move(item));
      return true;
    }

    // Takes the item of a waiting sender into `out`, if any still waits.
    bool TakeFromSender(std::optional<T>& out) {
      while (!sendq.empty()) {
        SendWaiter s = sendq.front();
        sendq.pop_front();
        std::lock_guard wl(s.w->mu);
        if (!s.w->Claimable()) continue;
        out = std::move(*s.item);
        s.w->Fire(s.index, true);
        return true;
      }
      return false;
    }

    // Receives an item if one is ready; a waiting sender refills the buffer slot it frees.
    bool TakeLocked(std::optional<T>& out) {
      if (!buf.empty()) {
        out = std::move(buf.front());
        buf.pop_front();
        std::optional<T> refill;
        if (TakeFromSender(refill)) buf.push_back(std::move(*refill));
        return true;
      }
      return TakeFromSender(out);
    }

    std::mutex mu;
    const std::size_t cap;
    bool closed = false;
    std::deque<T> buf;
    std::deque<RecvWaiter> recvq;
    std::deque<SendWaiter> sendq;
  };

  class RecvCase final : public sync_internal::Case {
   public:
    RecvCase(std::shared_ptr<State> state, std::optional<T>* out)
        : state_(std::move(state)), out_(out) {}
    std::mutex& ChannelMutex() const override { return state_->mu; }
    bool TryLocked(bool& ok) override {
      if (state_->TakeLocked(*out_)) {
        ok = true;
        return true;
      }
      if (state_->closed) {
        out_->reset();
        ok = false;
        return true;
      }
      return false;
    }
    void EnqueueLocked(sync_internal::Waiter& w, int index) override {
      state_->recvq.push_back(RecvWaiter{&w, index, out_});
    }
    void DequeueLocked(sync_internal::Waiter& w) override {
      auto& q = state_->recvq;
      q.erase(std::remove_if(q.begin(), q.end(), [&](const RecvWaiter& r) { return r.w == &w; }),
              q.end());
    }

   private:
    std::shared_ptr<State> state_;
    std::optional<T>* out_;
  };

  class SendCase final : public sync_internal::Case {
   public:
    SendCase(std::shared_ptr<State> state, T item)
        : state_(std::move(state)), item_(std::move(item)) {}
    std::mutex& ChannelMutex() const override { return state_->mu; }
    bool TryLocked(bool& ok) override {
      if (state_->closed) {
        ok = false;
        return true;
      }
      ok = state_->HandToReceiver(item_) || state_->Buffer(item_);
      return ok;
    }
    void EnqueueLocked(sync_internal::Waiter& w, int index) override {
      state_->sendq.push_back(SendWaiter{&w, index, &item_});
    }
    void DequeueLocked(sync_internal::Waiter& w) override {
      auto& q = state_->sendq;
      q.erase(std::remove_if(q.begin(), q.end(), [&](const SendWaiter& s) { return s.w == &w; }),
              q.end());
    }

   private:
    std::shared_ptr<State> state_;
    T item_;
  };

  std::shared_ptr<State> state_;
};

// The same as Chan<T>(capacity), for call sites that read better with the type up front.
template <class T>
Chan<T> MakeChan(std::size_t capacity = 0) {
  return Chan<T>(capacity);
}

}  // namespace peldor::base
