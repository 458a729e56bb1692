#include "base/proc/signal_hub.h"

#include <pthread.h>
#include <signal.h>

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
    std::thread([this] { Run(); }).detach();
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
  [[noreturn]] void Run() {
    const sigset_t set = TerminationSignals();
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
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
};

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalHub& SignalHub::Process() {
  // Never destroyed: its thread runs until the process ends.
  static Hub* hub = new Hub();
  return *hub;
}

}  // namespace peldor::base::proc
