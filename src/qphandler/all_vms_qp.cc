/*
 * Turns the inventory's listing of each registered host into machines to register and machines to
 * unregister. A cycle copies the host list under the read lock, asks the inventory with no lock
 * held, then takes the write lock to compare the answer with the sets kept from the last read and
 * to replace them. Registration adds a host without a set, and unregistering hands back whatever
 * set it had by then. Since the host list can change between the two locks, the comparison looks
 * up each host again.
 */
#include "qphandler/all_vms_qp.h"

#include <utility>

#include "qphandler/logger.h"

namespace peldor::qphandler {

qpHandlerAllVmsQP::qpHandlerAllVmsQP(std::shared_ptr<slthelper::SLTInventoryHelper> helper,
                                     const qpHandlerTele& telemetry, base::Duration timeout,
                                     base::Clock& timeoutClock)
    : inventory(std::move(helper)), tele(telemetry), fetchTimeout(timeout), clock(timeoutClock) {}

// The two entries may come in either order. The machine entry is matched by its type alone, so a
// host with one named machine is accepted just like a host with all of them.
bool qpHandlerAllVmsQP::isSupported(const dbs::ResourceSpec& fcrSpec) {
  // This must come first: it guards both the access to the optional and the indexing of entries 0
  // and 1 below.
  if (!fcrSpec || fcrSpec->size() != 2) return false;
  const auto isHost = [](const dbs::ResourceIdSpec& e) {
    return e.RsrcId.IsProvider() && e.RsrcId.RsrcType == pcommon::RsrcTypeHost;
  };
  const auto isVm = [](const dbs::ResourceIdSpec& e) {
    return e.RsrcId.RsrcType == pcommon::RsrcTypeVM;
  };
  const dbs::ResourceIdSpec& first = (*fcrSpec)[0];
  const dbs::ResourceIdSpec& second = (*fcrSpec)[1];
  return (isHost(first) && isVm(second)) || (isVm(first) && isHost(second));
}

void qpHandlerAllVmsQP::registerQP(const std::vector<pcommon::RsrcId>& hosts) {
  base::WriteGuard lock(rwMux);
  // try_emplace keeps the machines of a host registered before.
  for (const pcommon::RsrcId& host : hosts) hostToVmMap.try_emplace(host);
}

void qpHandlerAllVmsQP::unregisterQP(const std::vector<pcommon::RsrcId>& hosts,
                                     AdviceToRsrcsMap& advice) {
  base::WriteGuard lock(rwMux);
  for (const pcommon::RsrcId& host : hosts) {
    auto held = hostToVmMap.find(host);
    if (held == hostToVmMap.end()) continue;
    // The set is copied out before the erase destroys it. A host without a set was never advised
    // on, so it has nothing to give back.
    if (held->second) advice[Unregister].insert(held->second->begin(), held->second->end());
    hostToVmMap.erase(held);
  }
}

bool qpHandlerAllVmsQP::isFcrFound(const pcommon::RsrcId& rsrc) {
  base::ReadGuard lock(rwMux);
  for (const auto& [host, vms] : hostToVmMap) {
    if (vms && vms->contains(rsrc)) return true;
  }
  return false;
}

// Returns a copy so that the lock is released before the slow inventory read.
std::vector<pcommon::RsrcId> qpHandlerAllVmsQP::registeredHosts() {
  base::ReadGuard lock(rwMux);
  std::vector<pcommon::RsrcId> hosts;
  hosts.reserve(hostToVmMap.size());
  for (const auto& [host, vms] : hostToVmMap) hosts.push_back(host);
  return hosts;
}

void qpHandlerAllVmsQP::getAdvice(const base::Context& ctx, AdviceToRsrcsMap& advice) {
  const std::vector<pcommon::RsrcId> hosts = registeredHosts();
  if (hosts.empty()) return;
  auto [fetchCtx, cancel] = base::WithTimeout(ctx, fetchTimeout, clock);
  auto [answer, err] = inventory->GetVmsOfHosts(fetchCtx, hosts);
  cancel();
  // Returning before the comparison matters: an empty answer from a failed read would otherwise
  // look as if every host were gone.
  if (err) {
    Loggers().Logger().Error("Error while fetching VmsOfHosts", plogger::Err(err));
    tele.inventoryFetchFailure->Inc(1);
    return;
  }
  computeAdvice(hosts, answer, advice);
}

// Consumes `answer`, whose sets are moved into the map. `hosts` holds distinct map keys, so no set
// is read again after its move.
void qpHandlerAllVmsQP::computeAdvice(const std::vector<pcommon::RsrcId>& hosts, vmsOfHosts& answer,
                                      AdviceToRsrcsMap& advice) {
  base::WriteGuard lock(rwMux);
  pcommon::RsrcIdSet& toRegister = advice[Register];
  pcommon::RsrcIdSet& toUnregister = advice[Unregister];
  for (const pcommon::RsrcId& host : hosts) {
    auto held = hostToVmMap.find(host);
    if (held == hostToVmMap.end()) {
      tele.hostUnregBeforeRpcReturns->Inc(1);
      continue;
    }
    // A reference into the map entry, so it must not be used once the entry is erased.
    std::optional<pcommon::RsrcIdSet>& vms = held->second;
    auto listed = answer.find(host);
    if (listed == answer.end()) {
      // A host the inventory listed before and lists no more is gone; one it has never
      // answered for keeps waiting.
      if (!vms) continue;
      toUnregister.insert(vms->begin(), vms->end());
      hostToVmMap.erase(held);
      continue;
    }
    pcommon::RsrcIdSet& now = listed->second;
    for (const pcommon::RsrcId& vm : now) {
      // On the first answer for a host there is no set yet, and every listed machine is to be
      // registered.
      if (!vms || !vms->contains(vm)) toRegister.insert(vm);
    }
    if (vms) {
      for (const pcommon::RsrcId& vm : *vms) {
        if (!now.contains(vm)) toUnregister.insert(vm);
      }
    }
    // Done last, since both loops need the old set. An empty listing is stored too, as a set that
    // is present but empty.
    vms = std::move(now);
  }
}

}  // namespace peldor::qphandler
