/*
 * Pairs stored metadata rows with reported editions by nested linear scans: each row's id goes
 * into the slot of the edition it matches, and the filled slots form an id list that MetasSubtract
 * can take away from the rows.
 */
#include "dbs/records/sttdb_metas_match.h"

#include <algorithm>

namespace peldor::dbs {

spMetaIndex FirstIndexInSpMetas(std::span<const statsprovider::CounterMetadata> spMetas,
                                const CounterMetadata& dbsMeta) {
  for (std::size_t i = 0; i < spMetas.size(); ++i) {
    const statsprovider::CounterMetadata& sp = spMetas[i];
    if (sp.Mid == dbsMeta.MID && sp.CounterTypeInfo.CounterType == dbsMeta.SampleType &&
        sp.UnitInfo.Unit == dbsMeta.Units && sp.UnitFactorInfo.UnitFactor == dbsMeta.Scale) {
      // The search ends here even when the status differs, so a later identical edition with an
      // equal status is not considered.
      return {static_cast<int>(i), sp.Status == dbsMeta.EdStatus};
    }
  }
  return {};
}

metasIntersection MetasIntersectIds(std::span<const CounterMetadata> dbsMetas,
                                    std::span<const statsprovider::CounterMetadata> spMetas) {
  std::vector<DbID> slots(spMetas.size(), 0);
  metasIntersection out;
  for (const CounterMetadata& m : dbsMetas) {
    const spMetaIndex found = FirstIndexInSpMetas(spMetas, m);
    // A row without a match also clears the flag, as the default spMetaIndex has statusEq false.
    if (!found.statusEq) out.intersectEditionsEq = false;
    if (found.index >= 0) slots[static_cast<std::size_t>(found.index)] = m.Id;
  }
  // 0 marks an unfilled slot, so stored rows need nonzero ids. With no reported editions this
  // branch returns an empty list.
  if (std::find(slots.begin(), slots.end(), DbID{0}) == slots.end()) {
    out.ids = std::move(slots);
    return out;
  }
  // Slots {7, 0, 9} become {7, 9}, so positions in ids no longer line up with spMetas.
  for (DbID id : slots) {
    if (id != 0) out.ids.push_back(id);
  }
  return out;
}

std::vector<DbID> MetasSubtract(std::span<const CounterMetadata> origMetas,
                                std::span<const DbID> subMetaIds) {
  std::vector<DbID> out;
  for (const CounterMetadata& m : origMetas) {
    if (!ContainsDbID(subMetaIds, m.Id)) out.push_back(m.Id);
  }
  return out;
}

}  // namespace peldor::dbs
