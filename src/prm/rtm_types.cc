/*
 * Translates what the inventory and the trackers say about virtual machines and switches into the
 * outcomes and resource events a type manager works with. One shared template sorts an inventory
 * answer into outcomes, and each type adds only its test for a complete record. The start
 * functions put a type's reader, converter, tracker and times into the configuration and start the
 * manager, which then calls the reader for registrations and refreshes and the converter for each
 * tracker event. The readers and converters keep no state between calls.
 */
#include "prm/rtm_types.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "prm/logger.h"

namespace peldor::prm {
namespace {

// The manager logs this text, counts a conversion failure and goes on with the next event of the
// list, so one unsupported event does not cost the others.
base::Error unsupported(const pcommon::TrackerEvent& event) {
  return base::Error::New("Unsupported TrackerEvent type received: " +
                          std::to_string(static_cast<int>(event.EventID)));
}

base::Error lacksInformation(std::string_view kind, const pcommon::TrackerEvent& event) {
  return base::Error::New("TrackerEvent for " + std::string(kind) + ": " + event.ObjectID.IdValue +
                          " lacks mandatory information");
}

// The outcome of each id from the inventory's answer; `complete` turns a record into a success
// outcome, or into none when properties are missing.
template <class Record, class Complete>
resourceMap outcomesOf(const std::vector<pcommon::RsrcId>& ids,
                       const base::Result<std::map<pcommon::RsrcId, Record>>& answer,
                       const rsrcTypeMgrTelemetry& tele, const char* field, Complete complete) {
  // Each id gets an outcome. With ids a, b and c, and an answer holding a complete record for a
  // and an incomplete one for b, a is a success, b timed out and c invalid.
  resourceMap out;
  out.reserve(ids.size());
  // A failed read tells nothing about a single id, so all count as timed out. Calling them invalid
  // would make a refresh delete every resource it had asked for.
  if (answer.err) {
    tele.inventoryFetchFailureCount->Inc(1);
    for (const pcommon::RsrcId& id : ids) out[id] = bareInfo(rsrcRegTimedOut);
    return out;
  }
  for (const pcommon::RsrcId& id : ids) {
    auto found = answer.value.find(id);
    // The read worked and the inventory does not list the id: invalid makes a registration drop
    // its entry in progress and a refresh delete the resource.
    if (found == answer.value.end()) {
      out[id] = bareInfo(rsrcInvalid);
      continue;
    }
    // An incomplete record still shows that the resource exists, so it is timed out rather than
    // invalid: the entry stays and the next refresh reads it again.
    std::optional<resourceInfo> success = complete(found->second);
    if (!success) {
      Loggers().Logger().Warn("Properties not retrieved completely",
                              plogger::String(field, id.IdValue));
      out[id] = bareInfo(rsrcRegTimedOut);
      continue;
    }
    out[id] = std::move(*success);
  }
  return out;
}

// Both types use bridge ids.
std::unique_ptr<rtmHelper> startTyped(const base::Context& ctx, rtmHelperConfig shared,
                                      pcommon::RsrcType rType, StartTrackerFunc startTracker,
                                      convertTEventToREventFunc convert,
                                      fetchRsrcInfoFromInvFunc fetch, base::Duration fetchTimeout,
                                      base::Duration refreshInterval) {
  // The configuration is this call's own copy, so these writes do not reach the caller's. They
  // must all come before the start, which sets the tracker and the tasks going.
  shared.rType = std::move(rType);
  shared.needsBridgeID = true;
  shared.startTracker = std::move(startTracker);
  shared.convertTEventToREvent = std::move(convert);
  shared.fetchRsrcInfoFromInv = std::move(fetch);
  shared.inventoryFetchTimeout = fetchTimeout;
  shared.periodicRefreshInterval = refreshInterval;
  return rtmHelper::startRtmHelper(ctx, std::move(shared));
}

}  // namespace

base::Result<ResourceEventList> convertTEventToREventVm(const pcommon::TrackerEvent& event) {
  switch (event.EventID) {
    case pcommon::TEventUnavailable:
      // The provider is optional and may be dereferenced only after this test; the same holds for
      // each case below.
      if (!event.ProviderID) return {{}, lacksInformation("VM", event)};
      return {{{ResourceUnavailable, event.ObjectID, *event.ProviderID}}, {}};
    case pcommon::TEventAttributeUpdate:
      if (!event.ProviderID || !event.ProviderID2) return {{}, lacksInformation("VM", event)};
      // A move from host h1 to h2 becomes h1 unavailable, then h2 available. The manager applies
      // the events in list order, so removal comes first: were both ids the same host, the mapping
      // would end present rather than removed.
      return {{{ResourceUnavailable, event.ObjectID, *event.ProviderID},
               {ResourceAvailable, event.ObjectID, *event.ProviderID2}},
              {}};
    default:
      return {{}, unsupported(event)};
  }
}

// A switch can have many hosts, so each event adds or removes one mapping and leaves the others
// alone, whereas a move of a virtual machine replaces its host in one list.
base::Result<ResourceEventList> convertTEventToREventDvs(const pcommon::TrackerEvent& event) {
  switch (event.EventID) {
    case pcommon::TEventAvailable:
      if (!event.ProviderID) return {{}, lacksInformation("Dvs", event)};
      return {{{ResourceAvailable, event.ObjectID, *event.ProviderID}}, {}};
    case pcommon::TEventUnavailable:
      if (!event.ProviderID) return {{}, lacksInformation("Dvs", event)};
      return {{{ResourceUnavailable, event.ObjectID, *event.ProviderID}}, {}};
    default:
      return {{}, unsupported(event)};
  }
}

resourceMap fetchVmInfoFromInv(const base::Context& ctx, slthelper::SLTInventoryHelper& inventory,
                               const std::vector<pcommon::RsrcId>& ids,
                               const rsrcTypeMgrTelemetry& tele) {
  return outcomesOf(ids, inventory.GetVmsInfo(ctx, ids), tele, "VM",
                    [](const slthelper::Vm& vm) -> std::optional<resourceInfo> {
                      // Both values are needed for a success: the uuid becomes the bridge id and
                      // the host the only provider.
                      if (vm.InstanceUuid.empty() || vm.HostId.IdValue.empty()) return std::nullopt;
                      return resourceInfo{
                          .resourceState = rsrcRegSuccess,
                          .bridgeID = pcommon::RsrcId{"VM", vm.InstanceUuid, "guid"},
                          .providerSet = {vm.HostId}};
                    });
}

resourceMap fetchDvsInfoFromInv(const base::Context& ctx, slthelper::SLTInventoryHelper& inventory,
                                const std::vector<pcommon::RsrcId>& ids,
                                const rsrcTypeMgrTelemetry& tele) {
  return outcomesOf(ids, inventory.GetDvssInfo(ctx, ids), tele, "DVS",
                    [](const slthelper::Dvs& dvs) -> std::optional<resourceInfo> {
                      // Only the uuid is required. A switch without hosts is still a success, with
                      // an empty provider set.
                      if (dvs.Uuid.empty()) return std::nullopt;
                      return resourceInfo{.resourceState = rsrcRegSuccess,
                                          .bridgeID = pcommon::RsrcId{"DVS", dvs.Uuid, "uuid"},
                                          .providerSet = {dvs.HostIds.begin(), dvs.HostIds.end()}};
                    });
}

// The settings taken from the second configuration are copied, so it may go once this returns; the
// objects that the shared one points to must outlive the manager.
std::unique_ptr<rtmHelper> startResourceManagerVm(const base::Context& ctx, rtmHelperConfig shared,
                                                  const Config& config) {
  return startTyped(ctx, std::move(shared), pcommon::RsrcTypeVM, config.StartVmTracker,
                    convertTEventToREventVm, fetchVmInfoFromInv, config.VmInventoryFetchTimeout,
                    config.VmPeriodicRefreshInterval);
}

std::unique_ptr<rtmHelper> startResourceManagerDvs(const base::Context& ctx, rtmHelperConfig shared,
                                                   const Config& config) {
  // The manager returned is already running. Its context must end before it is destroyed, since
  // the destructor joins both tasks.
  return startTyped(ctx, std::move(shared), pcommon::RsrcTypeDVS, config.StartDvsTracker,
                    convertTEventToREventDvs, fetchDvsInfoFromInv, config.DvsInventoryFetchTimeout,
                    config.DvsPeriodicRefreshInterval);
}

}  // namespace peldor::prm
