#include "prm/resource_view.h"

#include <vector>

namespace peldor::prm {

void _resourceView::addResourceToProviderMapping(const pcommon::RsrcId& resource,
                                                 const pcommon::RsrcId& provider,
                                                 ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end() || !pMap[provider].insert(resource).second) return;
  info->second.providerSet.insert(provider);
  if (events != nullptr) events->push_back({ResourceAvailable, resource, provider});
}

void _resourceView::deleteResourceToProviderMapping(const pcommon::RsrcId& resource,
                                                    const pcommon::RsrcId& provider,
                                                    ResourceEventList* events) {
  auto set = pMap.find(provider);
  if (set == pMap.end() || set->second.erase(resource) == 0) return;
  if (set->second.empty()) pMap.erase(set);
  if (auto info = rMap.find(resource); info != rMap.end()) info->second.providerSet.erase(provider);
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
  setBridgeID(resource, info->second, std::nullopt);
  rMap.erase(info);
}

void _resourceView::addResourceInfo(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                                    bool needsBridgeID, ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end()) return;
  info->second.resourceState = rsrcRegSuccess;
  info->second.providerSet.clear();
  setBridgeID(resource, info->second, needsBridgeID ? outcome.bridgeID : std::nullopt);
  for (const pcommon::RsrcId& provider : outcome.providerSet) {
    addResourceToProviderMapping(resource, provider, events);
  }
}

void _resourceView::applySuccess(const pcommon::RsrcId& resource, const resourceInfo& outcome,
                                 bool needsBridgeID, ResourceEventList* events) {
  auto info = rMap.find(resource);
  if (info == rMap.end()) return;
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
  std::vector<pcommon::RsrcId> gone;
  for (const pcommon::RsrcId& provider : info->second.providerSet) {
    if (!outcome.providerSet.contains(provider)) gone.push_back(provider);
  }
  for (const pcommon::RsrcId& provider : gone) {
    deleteResourceToProviderMapping(resource, provider, events);
  }
  for (const pcommon::RsrcId& provider : outcome.providerSet) {
    addResourceToProviderMapping(resource, provider, events);
  }
  if (needsBridgeID && outcome.bridgeID != info->second.bridgeID) {
    setBridgeID(resource, info->second, outcome.bridgeID);
  }
}

void _resourceView::setBridgeID(const pcommon::RsrcId& resource, resourceInfo& info,
                                const std::optional<pcommon::RsrcId>& bridgeID) {
  if (info.bridgeID) {
    // Two resources may come back with one bridge id; the mapping belongs to the later one and
    // must outlive the other's removal.
    auto old = bMap.find(*info.bridgeID);
    if (old != bMap.end() && old->second == resource) bMap.erase(old);
  }
  info.bridgeID = bridgeID;
  if (bridgeID) bMap[*bridgeID] = resource;
}

}  // namespace peldor::prm
