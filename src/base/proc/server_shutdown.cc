/*
 * Turns the first termination signal or a direct call into one closed DoneSignal, using a reader
 * task fed by a channel.
 */
#include "base/proc/server_shutdown.h"

namespace peldor::base::proc {

// Unsubscribing comes before closing, so the source is done with the channel first. Closing ends
// the task's Recv loop, without which the join in interrupts_'s destructor would not return.
ServerShutdown::~ServerShutdown() {
  {
    std::lock_guard lock(mu_);
    if (subscription_) SourceLocked().Unsubscribe(*subscription_);
  }
  interrupt_.Close();
}

bool ServerShutdown::Shutdown() {
  int expected = 0;
  if (!shuttingDown_.compare_exchange_strong(expected, 1)) return false;
  raised_.Close();
  return true;
}

void ServerShutdown::SetSignals(std::shared_ptr<SignalSource> signals) {
  std::lock_guard lock(mu_);
  // The source stays fixed once subscribed, because the destructor must give the id back to the
  // source that issued it.
  if (!subscription_) signals_ = std::move(signals);
}

SignalSource& ServerShutdown::SourceLocked() {
  if (signals_) return *signals_;
  return SignalHub::Process();
}

void ServerShutdown::HandleInterrupts(std::function<void()> onFirst,
                                      std::function<void()> onLater) {
  std::call_once(interruptsHandled_, [&] {
    {
      std::lock_guard lock(mu_);
      subscription_ = SourceLocked().Subscribe(interrupt_);
    }
    interrupts_ = std::jthread([this, onFirst = std::move(onFirst), onLater = std::move(onLater)] {
      bool interrupted = false;
      while (interrupt_.Recv(Context::Background()).ok()) {
        if (interrupted) {
          onLater();
          continue;
        }
        interrupted = true;
        // Runs before the raise, so a waiter on Raised() that this signal wakes finds onFirst
        // finished.
        onFirst();
        Shutdown();
      }
    });
  });
}

}  // namespace peldor::base::proc
