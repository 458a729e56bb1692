// Futures: each runs one inventory call on a thread of its own from the moment it is made and
// hands the value over a channel; the caller waits for it with a time-out. Every wait runs on the
// manager's clock and ends with the manager's context.
#include <utility>

#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "ppm/logger.h"
#include "ppm/manager.h"

namespace peldor::ppm {

template <class T>
void providerManager::blockingInventoryRPC(
    base::Duration timeout, base::Chan<T> result,
    const std::function<base::Result<T>(const base::Context&)>& call) {
  const base::Time start = clock_.Now();
  auto [callCtx, cancel] = base::WithTimeout(ctx_, timeout, clock_);
  base::Result<T> answer = call(callCtx);
  cancel();
  if (answer.err) {
    tele_->inventoryFailureCount->Inc(1);
    Loggers().Logger().Error("Error interacting with slt-inventory", plogger::Err(answer.err));
  } else if (const base::Duration left = timeout - (clock_.Now() - start);
             left > base::Duration::zero()) {
    base::Timer giveUp(left, clock_);
    base::Select offer;
    const int kTaken = offer.Send(result, std::move(answer.value));
    offer.Recv(giveUp.C());
    const base::SelectResult r = offer.Wait(ctx_);
    if (r.index == kTaken && r.ok) {
      Loggers().Logger().Debug("Future satisfied");
    } else {
      Loggers().Logger().Debug("Receiver not waiting future anymore");
    }
  }
  result.Close();
}

template <class T>
std::optional<T> providerManager::openFuture(base::Duration timeout, const base::Chan<T>& result) {
  auto [ctx, cancel] = base::WithTimeout(ctx_, timeout, clock_);
  base::RecvResult<T> got = result.Recv(ctx);
  cancel();
  if (!got.ok()) return std::nullopt;
  return std::move(got.item);
}

template <class T>
future<T> providerManager::startFuture(base::Duration timeout, std::size_t capacity,
                                       std::function<base::Result<T>(const base::Context&)> call) {
  base::Chan<T> result(capacity);
  futures_.run([this, timeout, result, call = std::move(call)] {
    util::recoverable::Func([&] { blockingInventoryRPC<T>(timeout, result, call); },
                            panicAction_)();
    result.Close();
  });
  return [this, timeout, result] { return openFuture<T>(timeout, result); };
}

future<std::vector<slthelper::Host>> providerManager::getAllHostsFuture(base::Duration timeout) {
  return startFuture<std::vector<slthelper::Host>>(
      timeout, 0,
      [inventory = sltInventory_](const base::Context& ctx) { return inventory->GetHosts(ctx); });
}

sltHostFuture providerManager::getHostFromInvFuture(base::Duration timeout,
                                                    const pcommon::RsrcId& id) {
  // A host the inventory does not serve comes back as no record: the future yields nothing.
  future<std::optional<slthelper::Host>> read = startFuture<std::optional<slthelper::Host>>(
      timeout, 1, [inventory = sltInventory_, hostId = id.IdValue](const base::Context& ctx) {
        return inventory->GetHostByID(ctx, hostId);
      });
  return [read = std::move(read)]() -> std::optional<slthelper::Host> {
    std::optional<std::optional<slthelper::Host>> host = read();
    if (!host) return std::nullopt;
    return std::move(*host);
  };
}

}  // namespace peldor::ppm
