// What the cache API pulls of the internal specs: those changed within a window, page by page,
// and the ids of those deleted since the last pull.
#include <algorithm>
#include <string>
#include <utility>

#include "acqspecmgr/manager.h"

namespace peldor::acqspecmgr {

// Takes the internal specs from offsetID on that were created or last changed in [startEpoch,
// endEpoch). One created before startEpoch is listed as updated, the others as created: for a spec
// created at 100 and changed at 120, the window 101 to 121 says updated and 100 to 121 says
// created.
base::Result<InternalSpecPage> acqSpecMgr::RetrieveInternalAcqSpecPaginated(int limit,
                                                                            dbs::DbID offsetID,
                                                                            int64_t startEpoch,
                                                                            int64_t endEpoch) {
  base::ReadGuard lock(muxAcqSpecs);
  auto [specs, err] = readAllOrWarn();
  if (err) return {{}, std::move(err)};
  const auto inWindow = [&](int64_t epoch) { return epoch >= startEpoch && epoch < endEpoch; };
  std::vector<dbs::AcqSpec*> candidates;
  for (dbs::AcqSpec& spec : specs) {
    if (spec.Internal && spec.Id >= offsetID &&
        (inWindow(spec.CreatedAt) || inWindow(spec.ModifiedAt))) {
      candidates.push_back(&spec);
    }
  }
  // The offset is an id, so pages join up only when each is cut from the same id order.
  std::ranges::sort(candidates, {}, &dbs::AcqSpec::Id);

  InternalSpecPage page;
  int taken = 0;
  for (dbs::AcqSpec* spec : candidates) {
    // A negative limit never stops the loop. Otherwise next names the first spec left out, and the
    // offset is inclusive, so passing it back starts exactly there.
    if (limit >= 0 && taken == limit) {
      page.next = spec->Id == 0 ? std::string() : std::to_string(spec->Id);
      break;
    }
    (spec->CreatedAt < startEpoch ? page.updated : page.created).push_back(std::move(*spec));
    ++taken;
  }
  return {std::move(page), {}};
}

// Needs the write lock because the ids handed out leave the set. A negative limit empties it, and
// 0 takes nothing.
std::vector<dbs::DbID> acqSpecMgr::RetrieveInternalDeletedAcqSpecsIDs(int limit) {
  base::WriteGuard lock(muxAcqSpecs);
  std::vector<dbs::DbID> taken;
  for (auto it = delAcqSpecs.begin();
       it != delAcqSpecs.end() && (limit < 0 || std::cmp_less(taken.size(), limit));) {
    taken.push_back(*it);
    it = delAcqSpecs.erase(it);
  }
  return taken;
}

// Merges the ids with those recorded since the pull; an id already there stays single.
void acqSpecMgr::RestoreInternalDeletedAcqSpecsIDs(const std::vector<dbs::DbID>& ids) {
  base::WriteGuard lock(muxAcqSpecs);
  delAcqSpecs.insert(ids.begin(), ids.end());
}

void acqSpecMgr::ResetDeletedAcqSpecsIDs() {
  base::WriteGuard lock(muxAcqSpecs);
  delAcqSpecs.clear();
}

}  // namespace peldor::acqspecmgr
