/*
 * Each registered counter's own schema decides whether it gets the extra level; the loop takes
 * references so the stored counters change.
 */
#include "statsprovider/list_result.h"

#include <string>

#include "statsprovider/validators.h"

namespace peldor::statsprovider {

void ListResult::ModifyListResult(const pcommon::RsrcId& provider) {
  for (StatsCounter& counter : Registered) {
    if (counter.IsProviderRsrcIdDefRequired()) {
      counter.AddRootRsrcIdDef(std::string(kSelfKey), provider.RsrcType);
    }
  }
}

}  // namespace peldor::statsprovider
