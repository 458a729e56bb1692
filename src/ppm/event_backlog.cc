#include "ppm/event_backlog.h"

#include <optional>
#include <utility>

namespace peldor::ppm {

eventBacklog::eventBacklog(const base::Context& ctx, std::size_t capacity,
                           std::function<void()> onHandedOver)
    : channel_(capacity), onHandedOver_(std::move(onHandedOver)) {
  std::tie(ctx_, cancel_) = base::WithCancel(ctx);
  task_ = std::jthread([this](const std::stop_token& stop) { handOver(stop); });
}

eventBacklog::~eventBacklog() { close(); }

bool eventBacklog::folds(ProviderManagerEvent earlier, ProviderManagerEvent later) {
  return earlier != ProviderRemoved || later == ProviderRemoved;
}

bool eventBacklog::offer(const Event& e) {
  std::lock_guard lock(mu_);
  if (pending_.empty() && channel_.TrySend(e)) return true;
  auto last = last_.find(e.RsrcID());
  if (last != last_.end()) {
    const bool onItsWay = handingOver_ && last->second == first_;
    Event& waiting = pending_[last->second - first_];
    if (!onItsWay && folds(waiting.Type(), e.Type())) {
      waiting = e;
      return false;
    }
  }
  last_[e.RsrcID()] = first_ + pending_.size();
  pending_.push_back(e);
  waiting_.notify_one();
  return false;
}

void eventBacklog::close() {
  channel_.Close();
  cancel_();
  if (task_.joinable()) {
    task_.request_stop();
    task_.join();
  }
}

void eventBacklog::handOver(const std::stop_token& stop) {
  for (;;) {
    std::optional<Event> next;
    {
      std::unique_lock lock(mu_);
      if (!waiting_.wait(lock, stop, [&] { return !pending_.empty(); })) return;
      next = pending_.front();
      handingOver_ = true;
    }
    // The listener makes room in its own time; nothing else waits on this send.
    const bool taken = channel_.Send(ctx_, std::move(*next));
    {
      std::lock_guard lock(mu_);
      handingOver_ = false;
      if (!taken) return;
      auto last = last_.find(pending_.front().RsrcID());
      if (last != last_.end() && last->second == first_) last_.erase(last);
      pending_.pop_front();
      ++first_;
    }
    onHandedOver_();
  }
}

}  // namespace peldor::ppm
