/*
 * Keeps one listener's events in order when its channel has no room. offer sends straight to the
 * channel only while nothing waits or is on its way; otherwise it queues the event under mu_, and
 * the task loops through next and a blocking Send. close cancels the context to free that Send,
 * then stops and joins the task.
 */
#include "ppm/event_backlog.h"

#include <utility>

namespace peldor::ppm {

eventBacklog::eventBacklog(const base::Context& ctx, std::size_t capacity) : channel_(capacity) {
  std::tie(ctx_, cancel_) = base::WithCancel(ctx);
  task_ = std::jthread([this](const std::stop_token& stop) { handOver(stop); });
}

eventBacklog::~eventBacklog() { close(); }

bool eventBacklog::offer(const Event& e) {
  std::lock_guard lock(mu_);
  // handingOver_ covers the time between next and the end of Send: the queue may be empty then,
  // yet a direct send would overtake the event in hand.
  if (order_.empty() && !handingOver_ && channel_.TrySend(e)) return true;
  auto [at, fresh] = waitingEvents_.try_emplace(e.RsrcID());
  std::vector<ProviderManagerEvent>& kinds = at->second;
  if (fresh) order_.push_back(e.RsrcID());
  if (e.Type() == ProviderRemoved) {
    kinds.assign(1, ProviderRemoved);
  } else if (kinds.empty() || kinds.back() == ProviderRemoved) {
    kinds.push_back(e.Type());
  } else {
    kinds.back() = e.Type();
  }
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

std::optional<Event> eventBacklog::next(const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  // A stop request ends the wait, but this still returns true while events wait; the loop then
  // goes on until Send fails.
  if (!waiting_.wait(lock, stop, [&] { return !order_.empty(); })) return std::nullopt;
  auto at = waitingEvents_.find(order_.front());
  Event e(at->second.front(), at->first);
  at->second.erase(at->second.begin());
  if (at->second.empty()) {
    waitingEvents_.erase(at);
    order_.pop_front();
  }
  handingOver_ = true;
  return e;
}

void eventBacklog::handOver(const std::stop_token& stop) {
  while (std::optional<Event> e = next(stop)) {
    // The listener makes room in its own time; nothing else waits on this send.
    const bool taken = channel_.Send(ctx_, std::move(*e));
    {
      std::lock_guard lock(mu_);
      handingOver_ = false;
    }
    if (!taken) return;
  }
}

}  // namespace peldor::ppm
