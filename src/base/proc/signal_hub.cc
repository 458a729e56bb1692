#include "base/proc/signal_hub.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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

class Hub final : public SignalHub {
 public:
  Hub() {
    BlockTerminationSignals();
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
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
    SubscriptionId id = ++last_id_;
    subscribers_.emplace(id, std::move(ch));
    return id;
  }

  void Unsubscribe(SubscriptionId id) override {
    std::lock_guard lock(mu_);
    subscribers_.erase(id);
  }

 private:
  void Run(const std::stop_token& stop) {
    const sigset_t set = TerminationSignals();
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (stop.stop_requested()) return;
      std::vector<Chan<int>> targets;
      {
        std::lock_guard lock(mu_);
        for (const auto& [id, ch] : subscribers_) targets.push_back(ch);
      }
      if (targets.empty()) EndAsWithoutHub(sig);
      for (const Chan<int>& ch : targets) ch.TrySend(sig);
    }
  }

  std::mutex mu_;
  SubscriptionId last_id_ = 0;
  std::map<SubscriptionId, Chan<int>> subscribers_;
  const pid_t owner_ = getpid();
  std::jthread thread_;  // last: started after, and joined before, the rest
};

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
