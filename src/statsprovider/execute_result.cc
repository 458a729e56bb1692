/*
 * Rewrites the addresses in a query result in two passes. The first collects the ids that need
 * conversion and appends the provider's level; the converter then resolves the whole batch in one
 * call, and the second pass writes the answers back into the levels.
 */
#include "statsprovider/execute_result.h"

#include <string>
#include <tuple>
#include <vector>

#include "base/json/encode.h"
#include "plogger/field.h"
#include "statsprovider/logger.h"
#include "statsprovider/validators.h"

namespace peldor::statsprovider {
namespace {

// Fills `probe` with the level's id, reusing its buffers: the rewriting visits every level of
// every snapshot, and a result holds thousands of them.
void SetProbe(pcommon::RsrcId& probe, const ResourceID& level) {
  probe.RsrcType = level.Type;
  probe.IdValue = level.IDValue;
  probe.Scheme = level.Scheme;
}

void LogBridgeIDNotFound(const pcommon::RsrcId& id) {
  const plogger::Plogger logger = Logger();
  // Tested first so that the id isn't encoded when debug logging is off.
  if (!logger.Enabled(plogger::Level::Debug)) return;
  auto [json, err] = base::json::Marshal(id);
  std::ignore = err;  // an id of three texts always encodes
  logger.Debug("BridgeID not found", plogger::Any("BridgeID", std::move(json)));
}

}  // namespace

void ExecuteResult::ModifyExecuteResult(const pcommon::RsrcId& provider,
                                        BridgeIDConverter& converter, bool appendProviderID) {
  std::vector<pcommon::RsrcId> bridgeIds;
  pcommon::RsrcId probe;
  for (Snapshot& snapshot : Snapshots) {
    for (const ResourceID& level : snapshot.Resource) {
      SetProbe(probe, level);
      // An id that occurs in several levels is collected once per occurrence; the batch is not
      // deduplicated.
      if (converter.IsSchemeConversionNeeded(&probe)) bridgeIds.push_back(probe);
    }
    if (appendProviderID) {
      // Appended after the inner loop, because growing Resource while iterating over it would
      // invalidate the iteration.
      snapshot.Resource.push_back(
          {std::string(kSelfKey), provider.RsrcType, provider.Scheme, provider.IdValue});
    }
  }
  if (bridgeIds.empty()) return;

  const RidToRidMap resourceIds = converter.FromBridgeID(bridgeIds);
  if (resourceIds.empty()) {
    Logger().Debug("No resources with BridgeID were found in RM");
    return;
  }
  for (Snapshot& snapshot : Snapshots) {
    for (ResourceID& level : snapshot.Resource) {
      SetProbe(probe, level);
      // The probe carries type, id value and scheme, so a level has to match in all three.
      const auto found = resourceIds.find(probe);
      if (found != resourceIds.end()) {
        level.IDValue = found->second.IdValue;
        level.Scheme = found->second.Scheme;
      } else if (converter.IsSchemeConversionNeeded(&probe)) {
        // Ordinary levels, which need no conversion, also miss the map; this test keeps them out
        // of the log.
        LogBridgeIDNotFound(probe);
      }
    }
  }
}

}  // namespace peldor::statsprovider
