/*
 * Adds up the Values sizes of the snapshots, so a resource without values counts zero.
 */
#include "statsprovider/snapshot.h"

namespace peldor::statsprovider {

int SnapshotsNumValues(const std::vector<Snapshot>& snapshots) {
  size_t n = 0;
  for (const Snapshot& s : snapshots) n += s.Values.size();
  return static_cast<int>(n);
}

}  // namespace peldor::statsprovider
