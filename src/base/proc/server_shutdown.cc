#include "base/proc/server_shutdown.h"

namespace peldor::base::proc {

ServerShutdown::~ServerShutdown() {
  if (subscription_) SignalHub::Process().Unsubscribe(*subscription_);
  interrupt_.Close();
}

bool ServerShutdown::Shutdown() {
  int expected = 0;
  if (!shuttingDown_.compare_exchange_strong(expected, 1)) return false;
  raised_.Close();
  return true;
}

void ServerShutdown::HandleInterrupts(std::function<void()> onFirst,
                                      std::function<void()> onLater) {
  std::call_once(interruptsHandled_, [&] {
    subscription_ = SignalHub::Process().Subscribe(interrupt_);
    interrupts_ = std::jthread([this, onFirst = std::move(onFirst), onLater = std::move(onLater)] {
      bool interrupted = false;
      while (interrupt_.Recv(Context::Background()).ok()) {
        if (interrupted) {
          onLater();
          continue;
        }
        interrupted = true;
        onFirst();
        Shutdown();
      }
    });
  });
}

}  // namespace peldor::base::proc
