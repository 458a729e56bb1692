// What the QBX host provider asks of the resource manager when it rewrites query results:
// providers report virtual machines and switches by bridge ids, which stand for the resource ids
// acquisition specs name. The resource manager implements it; the provider only holds it.
#pragma once

#include <map>
#include <vector>

#include "pcommon/rsrc_id.h"

namespace peldor::statsprovider {

using RidToRidMap = std::map<pcommon::RsrcId, pcommon::RsrcId>;

class BridgeIDConverter {
 public:
  virtual ~BridgeIDConverter() = default;
  // Each bridge id of the list that the converter knows, mapped to the resource id it stands
  // for; the others are absent.
  virtual RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>& bridgeIds) = 0;
  // Whether resources of the id's type are reported by bridge ids that must be converted.
  virtual bool IsSchemeConversionNeeded(const pcommon::RsrcId* rsrcId) = 0;
};

}  // namespace peldor::statsprovider
