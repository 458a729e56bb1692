// The answer of ListCounters: the changes of a provider's counter catalogue since a tracking
// number. JSON keys are the provider API's. A plain value.
#pragma once

#include <cstdint>
#include <vector>

#include "base/reflect/type_of.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

struct ListResult {
  // The provider's catalogue tracking number; the caller passes it as `since` next time.
  std::int64_t LastUpdated = 0;
  // Counters registered since `since`.
  std::vector<StatsCounter> Registered;
  // Counters withdrawn since `since`.
  std::vector<CID> Unregistered;

  // Gives every registered counter that describes the provider itself
  // (StatsCounter::IsProviderRsrcIdDefRequired) the provider's own level at the end of its
  // schema: key "@self", the type of `provider`, no parent, query options "EQUAL". LastUpdated
  // and Unregistered stay. Changes the result in place: call it before the result is shared.
  void ModifyListResult(const pcommon::RsrcId& provider);
};
PELDOR_RECORD(ListResult, "statsprovider", PELDOR_FIELD(LastUpdated, R"(json:"last_updated")"),
              PELDOR_FIELD(Registered, R"(json:"registered")"),
              PELDOR_FIELD(Unregistered, R"(json:"unregistered")"))

}  // namespace peldor::statsprovider
