/*
 * Keeps the held resources, their providers and their bridge ids consistent while read outcomes
 * are applied and resources are forgotten. An outcome enters through applySuccess, which registers
 * a resource or compares it with what is held. Both routes change mappings through the same pair
 * of functions, which edit rMap and pMap together and record an event for a real change. Bridge
 * ids go through setBridgeID, because bMap refers into the rMap entries. An outcome for a resource
 * no longer in rMap is ignored.
 */
#include "prm/resource_view.h"

#include <algorithm>
#include <vector>

namespace peldor::prm {

void _resourceView::addResourceToProviderMapping(const pcommon::RsrcId& resource,
                                                 const pcommon::RsrcId& provider,
                                                 ResourceEventList* events) {
  auto info = rMap.find(resource);
  // The resource is looked up first, so that an unknown one does not leave an empty provider set
  // behind through pMap[provider]. The insertion also detects repeats: for h-1, h-2, h-1 the third
  // is refused and makes no event.
  if (info == rMap.end() || !pMap[provider].insert(resource).second) return;
  info->second.providerSet.push_back(provider);
  if (events != nullptr) events->push_back({ResourceAvailable, resource, provider});
}

// The provider must not be a reference into pMap or providerSet. Both are edited before the event
// copies it.
void _resourceView::deleteResourceToProviderMapping(const pcommon::RsrcId& resource,
                                                    const pcommon::RsrcId& provider,
                                                    ResourceEventList* events) {
  auto set = pMap.find(provider);
  if (set == pMap.end() || set->second.erase(resource) == 0) return;
  if (set->second.empty()) pMap.erase(set);
  if (auto info = rMap.find(resource); info != rMap.end()) {
    std::erase(info->second.providerSet, provider);
  }
  if (events != nullptr) events->push_back({ResourceUnavailable, resource, provider});
}

void _resourceView::deleteResourceInfo(const pcommon::RsrcId& resource, ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end()) return;
  // Unmapping edits the set being walked.
  const std::vector<pcommon::RsrcId> providers(info->second.providerSet.begin(),
                                               info->second.providerSet.end());
  for (const pcommon::RsrcId& provider : providers) {
    deleteResourceToProviderMapping(resource, provider, events);
  }
  // This comes before the erase because the key in bMap refers to the bridge id inside this entry
  // and would dangle once the entry is gone.
  setBridgeID(*info, std::nullopt);
  rMap.erase(info);
}

void _resourceView::addResourceInfo(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                                    bool needsBridgeID, ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end()) return;
  info->second.resourceState = rsrcRegSuccess;
  info->second.providerSet.clear();
  setBridgeID(*info, needsBridgeID ? outcome.bridgeID : std::nullopt);
  for (const pcommon::RsrcId& provider : outcome.providerSet) {
    addResourceToProviderMapping(resource, provider, events);
  }
}

void _resourceView::applySuccess(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                                 bool needsBridgeID, ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end()) return;
  // A timed-out resource takes the same route as one in progress, since neither has providers or a
  // bridge id to compare with.
  if (info->second.resourceState == rsrcRegSuccess) {
    updateResourceInfo(resource, outcome, needsBridgeID, events);
  } else {
    addResourceInfo(resource, outcome, needsBridgeID, events);
  }
}

void _resourceView::updateResourceInfo(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                                       bool needsBridgeID, ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end()) return;
  // Collected first, since unmapping edits the list being walked. With h-1 and h-2 held and h-2
  // and h-3 in the outcome, gone is h-1; below, h-2 is refused as already mapped and h-3 is added.
  std::vector<pcommon::RsrcId> gone;
  for (const pcommon::RsrcId& provider : info->second.providerSet) {
    if (std::ranges::find(outcome.providerSet, provider) == outcome.providerSet.end()) {
      gone.push_back(provider);
    }
  }
  for (const pcommon::RsrcId& provider : gone) {
    deleteResourceToProviderMapping(resource, provider, events);
  }
  for (const pcommon::RsrcId& provider : outcome.providerSet) {
    addResourceToProviderMapping(resource, provider, events);
  }
  // An unchanged bridge id is left alone. If another resource has since taken it over, a refresh
  // of this one does not take it back.
  if (needsBridgeID && outcome.bridgeID != info->second.bridgeID) {
    setBridgeID(*info, outcome.bridgeID);
  }
}

void _resourceView::setBridgeID(resourceMap::value_type& entry,
                                const std::optional<pcommon::RsrcId>& bridgeID) {
  auto& [resource, info] = entry;
  if (info.bridgeID) {
    // Two resources may come back with one bridge id; the mapping belongs to the later one and
    // must outlive the other's removal.
    auto old = bMap.find(*info.bridgeID);
    if (old != bMap.end() && old->second == &resource) bMap.erase(old);
  }
  // The old key reads this very field, so it had to be removed before the value changes;
  // afterwards it could no longer be found by its hash.
  info.bridgeID = bridgeID;
  if (!info.bridgeID) return;
  // An earlier holder's key refers to its own copy, which may change or go before this one.
  bMap.erase(*info.bridgeID);
  // The key refers to the entry's own copy, not to the argument, which may be gone after the call.
  bMap.emplace(*info.bridgeID, &resource);
}

}  // namespace peldor::prm
