// The type handler of AllVmsQP: all virtual machines of a host. For every registered host it
// keeps the virtual machines the inventory last listed for it; the set stays absent until the
// first successful read of that host, so a host the inventory has never answered for is told
// apart from one that has no machines.
//
// Threads: rwMux guards hostToVmMap. The inventory read of a cycle holds no lock; a host
// unregistered while it runs is skipped when the answer comes back.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/rw_lock.h"
#include "qphandler/telemetry.h"
#include "qphandler/type_handler.h"
#include "slthelper/slthelper.h"

namespace peldor::qphandler {

class qpHandlerAllVmsQP final : public qpTypeHandler {
 public:
  // `telemetry` and `timeoutClock` must outlive the handler.
  qpHandlerAllVmsQP(std::shared_ptr<slthelper::SLTInventoryHelper> helper,
                    const qpHandlerTele& telemetry, base::Duration timeout,
                    base::Clock& timeoutClock);

  void getAdvice(const base::Context& ctx, AdviceToRsrcsMap& advice) override;
  bool isFcrFound(const pcommon::RsrcId& rsrc) override;
  bool isSupported(const dbs::ResourceSpec& fcrSpec) override;
  void registerQP(const std::vector<pcommon::RsrcId>& hosts) override;
  void unregisterQP(const std::vector<pcommon::RsrcId>& hosts, AdviceToRsrcsMap& advice) override;

 private:
  using vmsOfHosts = std::map<pcommon::RsrcId, pcommon::RsrcIdSet>;

  std::vector<pcommon::RsrcId> registeredHosts();
  // Compares the inventory's answer for `hosts` with the sets held, under the write lock.
  void computeAdvice(const std::vector<pcommon::RsrcId>& hosts, vmsOfHosts& answer,
                     AdviceToRsrcsMap& advice);

  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  // Each registered host to its virtual machines; absent until first read.
  std::unordered_map<pcommon::RsrcId, std::optional<pcommon::RsrcIdSet>> hostToVmMap;
  base::RwLock rwMux;
  const qpHandlerTele& tele;
  base::Duration fetchTimeout;
  base::Clock& clock;
};

}  // namespace peldor::qphandler
