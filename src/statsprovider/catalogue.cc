/*
 * Extends a counter's resource-id schema with root levels and tells from the level types whether
 * the provider's own level is needed.
 */
#include "statsprovider/catalogue.h"

#include <algorithm>
#include <utility>

namespace peldor::statsprovider {

void StatsCounter::AddRootRsrcIdDef(std::string key, pcommon::RsrcType rsrcType) {
  ResourceIDDef def;
  def.Key = std::move(key);
  def.TypeInfo.Type = std::move(rsrcType);
  def.QueryOptions = QueryCapabilitiesEqual;
  RsrcIDSchema.push_back(std::move(def));
}

bool StatsCounter::IsProviderRsrcIdDefRequired() const {
  // One matching level is enough to make this false.
  return std::none_of(RsrcIDSchema.begin(), RsrcIDSchema.end(), [](const ResourceIDDef& def) {
    return def.TypeInfo.Type.IsNonProviderFCRType();
  });
}

}  // namespace peldor::statsprovider
