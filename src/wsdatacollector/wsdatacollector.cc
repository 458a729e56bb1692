/*
 * Starts the collector on a thread of its own and ties its life to the returned Handle. The state
 * holds the cancel function, the collector and the managing thread, and tears them down in that
 * dependency order.
 */
#include "wsdatacollector/wsdatacollector.h"

#include <thread>
#include <utility>

#include "wsdatacollector/logger.h"
#include "wsdatacollector/obs_data_collector.h"

namespace peldor::wsdatacollector {

// Members are destroyed bottom up: the managing task is joined before the collector it runs.
struct Handle::State {
  ~State() {
    // Cancel comes first, since the managing task returns only once its context has ended.
    cancel();
    if (manager.joinable()) manager.join();
  }

  base::CancelFunc cancel;
  std::unique_ptr<obsDataCollector> collector;
  std::jthread manager;
};

Handle::Handle() = default;
// Defaulted here and not in the header because unique_ptr needs the complete State to destroy it.
Handle::~Handle() = default;
Handle::Handle(Handle&&) noexcept = default;
Handle& Handle::operator=(Handle&&) noexcept = default;

base::http::WsDialOptions DefaultDialer() {
  base::http::WsDialOptions dialer;
  dialer.proxy_from_environment = true;
  dialer.compression = false;
  return dialer;
}

Handle StartObsDataCollector(const base::Context& ctx, const Config& config) {
  if (!config.OapDataDispatcher || !config.ActionOnPanic) {
    Loggers().Logger().Panic(util::recoverable::NilArgumentsError().Text());
  }
  Handle handle;
  auto [own, cancel] = base::WithCancel(ctx);
  handle.state_ = std::make_unique<Handle::State>();
  Handle::State& state = *handle.state_;
  state.cancel = std::move(cancel);
  state.collector = std::make_unique<obsDataCollector>(own, config);
  // The thread holds the collector's heap address, which does not change when the Handle is moved.
  state.manager = std::jthread([c = state.collector.get()] { c->manageDataCollection(); });
  return handle;
}

}  // namespace peldor::wsdatacollector
