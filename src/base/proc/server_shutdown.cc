#include "base/proc/server_shutdown.h"

#include <thread>

#include "base/proc/signal_hub.h"

namespace peldor::base::proc {

ServerShutdown::ServerShutdown() : state_(std::make_shared<State>()) {}

bool ServerShutdown::Shutdown() {
  int expected = 0;
  if (!state_->shuttingDown.compare_exchange_strong(expected, 1)) return false;
  state_->raised.Close();
  return true;
}

void ServerShutdown::HandleInterrupts(std::function<void()> onFirst,
                                      std::function<void()> onLater) {
  std::call_once(state_->interruptsHandled, [&] {
    // One pending signal at most; one that comes while it is unread is dropped.
    Chan<int> interrupt(1);
    SignalHub::Process().Subscribe(interrupt);
    std::thread([interrupt, onFirst = std::move(onFirst), onLater = std::move(onLater),
                 self = *this]() mutable {
      bool interrupted = false;
      while (interrupt.Recv(Context::Background()).ok()) {
        if (interrupted) {
          onLater();
          continue;
        }
        interrupted = true;
        onFirst();
        self.Shutdown();
      }
    }).detach();
  });
}

}  // namespace peldor::base::proc
