// What the pool and its proxies share: the factories, the stored objects, the admission policy,
// the telemetry and the object supplier, and the two steps of every proxied call, borrow and
// release. Safe from any thread; no lock is held while a factory or a provider runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "pcommon/rsrc_type.h"
#include "propool/element_store.h"
#include "propool/policy.h"
#include "propool/propool.h"
#include "propool/telemetry.h"
#include "propool/usage/usage.h"
#include "statsprovider/erased_ptr.h"
#include "statsprovider/interface.h"

namespace peldor::propool {

// The factory of each resource type, in the order given; filled once, then only read.
using factoryMap =
    std::vector<std::pair<pcommon::RsrcType, std::shared_ptr<statsprovider::ProxyFactory>>>;

class poolCore {
 public:
  // `config.Clock` is set; `fmap` holds a factory for each of its types.
  poolCore(factoryMap fmap, const Configuration& config);
  poolCore(const poolCore&) = delete;
  poolCore& operator=(const poolCore&) = delete;

  // The factory serving `type`, or null after logging the lack of one.
  statsprovider::ProxyFactory* factoryOf(const pcommon::RsrcType& type,
                                         usage::ProviderProxyUsage cause) const;
  // "There is no factory for requested resource type".
  static const base::Error& noFactoryError();

  // An object of `rid` for one call: the stored one (check-out), else a new one (fabricate),
  // when the policy admits the call. `obj` may be empty. The caller hands it back with
  // release, or with discard when the call ended without a result.
  base::Result<elementPtr> borrow(const base::Context& ctx, const pcommon::RsrcId& rid,
                                  usage::ProviderProxyUsage cause,
                                  const statsprovider::Attributes& obj);
  // Returns `e` to the pool after a call that ended with `err`, or discards it when `err` makes
  // the object suspect.
  void release(const pcommon::RsrcId& rid, usage::ProviderProxyUsage cause, elementPtr e,
               const base::Error& err);
  void discard(const pcommon::RsrcId& rid, usage::ProviderProxyUsage cause, elementPtr e);

  void registerObjSupplier(ObjSupplier supplier);

  base::Clock& clock() const { return clock_; }
  elementStore& store() { return store_; }
  const elementStore& store() const { return store_; }
  const telemetry& tele() const { return tele_; }

 private:
  base::Result<elementPtr> fabricate(const base::Context& ctx, const pcommon::RsrcId& rid,
                                     usage::ProviderProxyUsage cause,
                                     const statsprovider::Attributes& obj);
  void checkIn(const pcommon::RsrcId& rid, const elementPtr& e, bool force);
  // The stored objects plus the calls holding one.
  int64_t totalResourceLoad() const { return tele_.inUse() + store_.count(); }

  const factoryMap fmap_;
  base::Clock& clock_;
  elementStore store_;
  telemetry tele_;
  const std::unique_ptr<policyOfficer> policy_;
  std::atomic<std::shared_ptr<const ObjSupplier>> objSupplier_;
};

}  // namespace peldor::propool
