#include "base/proc/signal_hub.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace peldor::base::proc {
namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Nobody listens yet (start-up has not reached its servers): the signal ends the process as it
// would without the hub.
[[noreturn]] void EndAsWithoutHub(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

// What a run keeps: the first signal since its first subscription. Guarded by the hub's mutex.
struct RunMemory {
  std::optional<int> first;
};

class Hub final : public SignalHub {
 public:
  Hub() {
    BlockTerminationSignals();
    thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
  }

  // At the process's exit: the hub's thread is woken by a signal of its own wait set, sees the
  // stop and ends before the subscribers it reads go. A child forked from this process has no
  // such thread, only the record of it, which it must not signal or join.
  ~Hub() override {
    if (getpid() != owner_) {
      thread_.detach();
      return;
    }
    thread_.request_stop();
    pthread_kill(thread_.native_handle(), SIGTERM);
  }

  SubscriptionId Subscribe(Chan<int> ch) override {
    std::lock_guard lock(mu_);
    return AddLocked(std::move(ch));
  }

  void Unsubscribe(SubscriptionId id) override {
    std::lock_guard lock(mu_);
    subscribers_.erase(id);
  }

  std::shared_ptr<SignalSource> NewRun() override;

  // A subscription through the run that keeps `memory`. Under the one lock that delivery holds
  // too, so the subscriber gets a signal either from the run's memory or from the delivery,
  // never both and never neither.
  SubscriptionId SubscribeInRun(Chan<int> ch, RunMemory& memory) {
    std::lock_guard lock(mu_);
    runs_.insert(&memory);
    if (memory.first) ch.TrySend(*memory.first);
    return AddLocked(std::move(ch));
  }

  void EndRun(RunMemory& memory) {
    std::lock_guard lock(mu_);
    runs_.erase(&memory);
  }

 private:
  SubscriptionId AddLocked(Chan<int> ch) {
    SubscriptionId id = ++last_id_;
    subscribers_.emplace(id, std::move(ch));
    return id;
  }

  // Delivers under the lock: TrySend never waits, and a run's late subscriber must not slip
  // between a signal's delivery and the run's keeping it.
  void Loop(const std::stop_token& stop) {
    const sigset_t set = TerminationSignals();
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (stop.stop_requested()) return;
      std::lock_guard lock(mu_);
      if (subscribers_.empty()) EndAsWithoutHub(sig);
      for (RunMemory* run : runs_) {
        if (!run->first) run->first = sig;
      }
      for (const auto& [id, ch] : subscribers_) ch.TrySend(sig);
    }
  }

  std::mutex mu_;  // guards the three below and every RunMemory in runs_
  SubscriptionId last_id_ = 0;
  std::map<SubscriptionId, Chan<int>> subscribers_;
  // The runs that have had a subscriber and still exist.
  std::set<RunMemory*> runs_;
  const pid_t owner_ = getpid();
  std::jthread thread_;  // last: started after, and joined before, the rest
};

class HubRun final : public SignalSource {
 public:
  explicit HubRun(Hub& hub) : hub_(hub) {}
  ~HubRun() override { hub_.EndRun(memory_); }
  HubRun(const HubRun&) = delete;
  HubRun& operator=(const HubRun&) = delete;

  SubscriptionId Subscribe(Chan<int> ch) override {
    return hub_.SubscribeInRun(std::move(ch), memory_);
  }
  void Unsubscribe(SubscriptionId id) override { hub_.Unsubscribe(id); }

 private:
  Hub& hub_;
  RunMemory memory_;
};

std::shared_ptr<SignalSource> Hub::NewRun() { return std::make_shared<HubRun>(*this); }

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalHub& SignalHub::Process() {
  static Hub hub;
  return hub;
}

}  // namespace peldor::base::proc
