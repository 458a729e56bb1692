/*
 * Start checks the configuration, reduces the factories to one entry per resource type, builds the
 * core and wraps it in a pool. The pool object is thin: Get and GetByObj check that a factory
 * exists and hand out a proxy tied to the core, so borrowing waits until an operation runs on that
 * proxy. The pool also owns a thread that sweeps idle objects from the core's store on the
 * configured clock. The core is shared by the pool, the sweep thread and the published gauges, so
 * it has no single owner.
 */
#include "propool/propool.h"

#include <thread>
#include <utility>

#include "base/errors/panic.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "propool/logger.h"
#include "propool/pool_core.h"
#include "propool/proxy.h"
#include "util/recoverable/recoverable.h"

namespace peldor::propool {
namespace {

// Drops, every period, the stored objects not returned for defaultIdleThreshold, until `ctx`
// ends.
void removeIdleProxies(const base::Context& ctx, poolCore& core) {
  // A period that is absent, zero or negative gives way to defaultGCPeriod.
  const base::Duration* configured = ctx.Value(gcPeriod);
  const base::Duration period =
      configured != nullptr && configured->count() > 0 ? *configured : defaultGCPeriod;
  base::Ticker ticker(period, core.clock());
  for (;;) {
    base::Select sel;
    sel.Recv(ticker.C());
    if (sel.Wait(ctx).Ended()) break;
    // The cutoff comes from the same clock that drives the ticker: a tick at 2000 s gives a cutoff
    // of 2000 - 1020 = 980 s.
    const int64_t dropped = core.store().removeIdle(core.clock().Now() - defaultIdleThreshold);
    Loggers().Logger().Debug("finished removing idle proxies", plogger::Int("number", dropped));
  }
  Loggers().Logger().Info("proxy pool gc idle process cancelled");
  ticker.Stop();
}

class providerProxyPool final : public ProviderProxyPool {
 public:
  providerProxyPool(const base::Context& ctx, std::shared_ptr<poolCore> core)
      : core_(std::move(core)) {
    auto sweepCtx = base::WithCancel(ctx);
    cancelSweep_ = std::move(sweepCtx.second);
    // The thread captures its own context and its own reference to the core, not `this`, so it
    // never touches the pool object.
    sweep_ = std::jthread(
        [ctx = std::move(sweepCtx.first), core = core_] { removeIdleProxies(ctx, *core); });
  }
  // The sweep ends before the pool goes; proxies may keep the core alive after that.
  ~providerProxyPool() override { cancelSweep_(); }
  providerProxyPool(const providerProxyPool&) = delete;
  providerProxyPool& operator=(const providerProxyPool&) = delete;

  base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId& rid, usage::ProviderProxyUsage cause) override {
    return GetByObj(rid, nullptr, cause);
  }

  base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId& rid, statsprovider::Attributes obj,
      usage::ProviderProxyUsage cause) override {
    // factoryOf logs the missing type itself, so the error is returned here without a second log
    // line.
    if (core_->factoryOf(rid.RsrcType, cause) == nullptr) {
      return {nullptr, poolCore::noFactoryError()};
    }
    return {newSpInterfaceProxy(core_, rid, cause, std::move(obj)), {}};
  }

  void RegisterObjSupplier(ObjSupplier supplier) override {
    core_->registerObjSupplier(std::move(supplier));
  }

  const poolCore& core() const { return *core_; }

 private:
  const std::shared_ptr<poolCore> core_;
  // The sweep watches its context, not the stop token of the jthread. Without this call in the
  // destructor, the join would last until the context given to Start ended.
  base::CancelFunc cancelSweep_;
  std::jthread sweep_;  // joined when the pool goes, after cancelSweep_
};

base::Error failStart(const std::string& text) {
  Loggers().Logger().Error(text);
  return base::Error::New(text);
}

}  // namespace

const base::Error& RequestRejectedByProxyPoolError() {
  static const base::Error err = [] {
    ProxyPoolError payload{"Request rejected by proxy pool policy"};
    // Error() returns a reference into the payload, so the text is copied before the payload is
    // moved away.
    std::string text = payload.Error();
    return base::Error::WithPayload(std::move(text), std::move(payload));
  }();
  return err;
}

base::Result<std::shared_ptr<ProviderProxyPool>> Start(const base::Context& ctx,
                                                       const Configuration& config) {
  // Unlike the factory errors, this one is not logged.
  if (config.Clock == nullptr) return {nullptr, util::recoverable::NilArgumentsError()};
  if (config.Factories.empty()) {
    return {nullptr, failStart("Provided factory list must contain at least one factory")};
  }
  factoryMap fmap;
  for (const auto& factory : config.Factories) {
    if (!factory) return {nullptr, failStart("Factory list must contain concrete factories")};
    pcommon::RsrcType type = factory->RsrcType();
    bool known = false;
    for (const auto& entry : fmap) known = known || entry.first == type;
    // Of two HOST factories, the second finds `known` true and is skipped without an error.
    if (!known) fmap.emplace_back(std::move(type), factory);
  }
  auto core = std::make_shared<poolCore>(std::move(fmap), config);
  // The pointer addresses the telemetry but shares ownership of the whole core, so the gauges
  // cannot outlive what they read. It has to be built before `core` is moved into the pool.
  publishGauges(std::shared_ptr<const telemetry>(core, &core->tele()));
  auto pool = std::make_shared<providerProxyPool>(ctx, std::move(core));
  Loggers().Logger().Info("ProviderProxyPool instantiated",
                          plogger::String("Policy", config.Policy));
  return {std::move(pool), {}};
}

StoredCounts CountStored(const ProviderProxyPool& pool) {
  const auto* started = dynamic_cast<const providerProxyPool*>(&pool);
  if (started == nullptr) throw base::Panic("CountStored: the pool was not made by Start");
  const elementStore& store = started->core().store();
  // The two counts are separate reads, so they can be compared only while no call changes the
  // store in between.
  return {store.count(), store.countListed()};
}

}  // namespace peldor::propool
