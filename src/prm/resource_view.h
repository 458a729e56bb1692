// The data of one type manager: its held resources with their registration state, the providers
// each is mapped to (both ways) and the bridge ids. The operations keep three invariants: a
// provider is in a resource's providerSet exactly when the resource is in that provider's set;
// no provider keeps an empty set; only registered resources have providers or a bridge id, and
// each bridge id leads back to its resource.
//
// Threads: the caller holds rwMux, for writing around every operation that changes the maps.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/sync/rw_lock.h"
#include "pcommon/rsrc_id.h"
#include "prm/prm.h"

namespace peldor::prm {

enum resourceStateType : int {
  // Registered; the inventory read is not applied yet. No bridge id, no providers.
  rsrcRegInProg = 0,
  // Found with complete properties: bridge id and providers known.
  rsrcRegSuccess = 1,
  // An outcome only: not in the inventory. Never stored.
  rsrcInvalid = 2,
  // The read failed or came back incomplete. No bridge id, no providers.
  rsrcRegTimedOut = 3,
};

// A resource's providers without repeats. Nearly always one (a machine's host), which a list
// holds in a fraction of a set's room: the type managers hold every machine of the estate.
using providerList = std::vector<pcommon::RsrcId>;

struct resourceInfo {
  resourceStateType resourceState = rsrcRegInProg;
  std::optional<pcommon::RsrcId> bridgeID;
  // An outcome's list may repeat a provider; a held resource's never does.
  providerList providerSet;
};

// An entry or outcome without bridge id and providers.
inline resourceInfo bareInfo(resourceStateType state) {
  resourceInfo info;
  info.resourceState = state;
  return info;
}

using resourceMap = std::unordered_map<pcommon::RsrcId, resourceInfo, pcommon::RsrcIdHash>;
using providerMap = std::unordered_map<pcommon::RsrcId, pcommon::RsrcIdSet, pcommon::RsrcIdHash>;

struct rsrcIdRefEqual {
  bool operator()(const pcommon::RsrcId& a, const pcommon::RsrcId& b) const { return a == b; }
};
// Bridge id to resource, without copies of either: each key is the bridge id held in the rMap
// entry that its value, that entry's key, names. Neither moves while the entry is held.
using bridgeMap = std::unordered_map<std::reference_wrapper<const pcommon::RsrcId>,
                                     const pcommon::RsrcId*, pcommon::RsrcIdHash, rsrcIdRefEqual>;

// In the operations below, `events` (when not null) collects the event of every mapping made or
// removed.
struct _resourceView {
  resourceMap rMap;
  providerMap pMap;
  bridgeMap bMap;
  base::RwLock rwMux;

  // Maps the resource to the provider; nothing when it already was.
  void addResourceToProviderMapping(const pcommon::RsrcId& resource,
                                    const pcommon::RsrcId& provider, ResourceEventList* events);
  // Removes the resource's mapping to the provider; nothing when there was none.
  void deleteResourceToProviderMapping(const pcommon::RsrcId& resource,
                                       const pcommon::RsrcId& provider, ResourceEventList* events);
  // Forgets a held resource: its mappings, its bridge id and its entry.
  void deleteResourceInfo(const pcommon::RsrcId& resource, ResourceEventList* events);
  // The held, not yet registered resource becomes registered with the outcome's bridge id (kept
  // only when `needsBridgeID`) and providers.
  void addResourceInfo(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                       bool needsBridgeID, ResourceEventList* events);
  // A held resource found complete: a registered one is updated, any other registered.
  void applySuccess(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                    bool needsBridgeID, ResourceEventList* events);
  // The registered resource takes the outcome's providers and bridge id; a changed bridge id
  // makes no event.
  void updateResourceInfo(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                          bool needsBridgeID, ResourceEventList* events);

 private:
  // The held entry takes the bridge id; a bridge id another resource had leads to this one.
  void setBridgeID(resourceMap::value_type& entry, const std::optional<pcommon::RsrcId>& bridgeID);
};

}  // namespace peldor::prm
