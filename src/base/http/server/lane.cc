#include "base/http/server/lane.h"

#include <chrono>

namespace peldor::base::http::engine {
namespace {

// How often the watch looks while a lane is lent: a handler blocked for one to two of these holds
// up the other connections of its lane no longer than that.
constexpr auto kMoment = std::chrono::microseconds(250);
// Looks with nothing lent before the watch sleeps.
constexpr int kQuietLooks = 40;

// The lane the current thread drives, if any.
thread_local Lane* t_driving = nullptr;

}  // namespace

void Lane::Drive() {
  t_driving = this;
  while (t_driving == this && run_one() > 0) {
  }
  if (t_driving != this) {
    // Work this thread queued for the lane while it had it lent went to the lane's queue
    // without waking the lane's new driver; a post from outside the lane's work does.
    boost::asio::post(get_executor(), [] {});
  }
  t_driving = nullptr;
}

std::uint64_t Lane::Lend() {
  // Sequentially consistent, as is the watch's look after it has said it sleeps: either the
  // watch sees this lending or this thread sees the watch asleep.
  const std::uint64_t lease = state_.fetch_add(1) + 1;
  watch_.Lent();
  return lease;
}

bool Lane::Reclaim(std::uint64_t lease) {
  std::uint64_t expected = lease;
  if (state_.compare_exchange_strong(expected, lease + 1, std::memory_order_acq_rel)) return true;
  t_driving = nullptr;
  return false;
}

// Takes a lane over from its lender, unless the lender has taken it back meanwhile (the takeover
// may have waited for a thread).
struct LaneWatch::Takeover final : HandlerPool::Task {
  Takeover(Lane& l, std::uint64_t lent) : lane(l), lease(lent) {}
  void Run() override {
    std::uint64_t expected = lease;
    if (lane.state_.compare_exchange_strong(expected, lease + 1)) lane.Drive();
    delete this;
  }
  Lane& lane;
  const std::uint64_t lease;
};

LaneWatch::LaneWatch(int max_threads, StartThread start)
    : pool_(std::make_unique<HandlerPool>(max_threads, std::move(start))) {}

LaneWatch::~LaneWatch() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void LaneWatch::Watch(std::vector<Lane*> lanes) {
  lanes_ = std::move(lanes);
  seen_.assign(lanes_.size(), 0);
  offered_.assign(lanes_.size(), 0);
  thread_ = std::thread([this] { Run(); });
}

void LaneWatch::Wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
    asleep_.store(false);
  }
  wake_.notify_one();
}

bool LaneWatch::Look() {
  bool busy = false;
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    Lane& lane = *lanes_[i];
    std::uint64_t state = lane.state_.load();
    if (state != seen_[i]) {
      busy = true;
    } else if (state % 2 == 1) {
      // Lent since the last look: its handler blocks.
      busy = true;
      if (offered_[i] != state) Offer(i, state);
    }
    seen_[i] = state;
  }
  return busy;
}

void LaneWatch::Offer(std::size_t i, std::uint64_t state) {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_offer_) return;
  auto* takeover = new Takeover(*lanes_[i], state);
  if (pool_->Submit(takeover)) {
    delete takeover;  // no thread: offered again once the pause has passed
    next_offer_ = now + offer_pause_.Next();
    return;
  }
  offered_[i] = state;
  offer_pause_.Reset();
}

void LaneWatch::Sleep() {
  {
    std::lock_guard lock(mu_);
    woken_ = false;
  }
  asleep_.store(true);
  // A lane lent before the watch said it sleeps shows here; one lent after wakes it.
  if (Look()) {
    asleep_.store(false);
    return;
  }
  std::unique_lock lock(mu_);
  wake_.wait(lock, [this] { return woken_ || stopped_; });
  asleep_.store(false);
}

void LaneWatch::Run() {
  int quiet = 0;
  std::unique_lock lock(mu_);
  while (!stopped_) {
    lock.unlock();
    quiet = Look() ? 0 : quiet + 1;
    if (quiet >= kQuietLooks) {
      Sleep();
      quiet = 0;
    }
    lock.lock();
    wake_.wait_for(lock, kMoment, [this] { return stopped_; });
  }
}

}  // namespace peldor::base::http::engine
