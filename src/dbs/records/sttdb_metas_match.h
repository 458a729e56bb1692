// Matching the editions a provider reports with the metadata rows the state store holds. A stored
// row and a reported edition are the same edition when the edition id, sample type, unit and
// unit factor are byte-wise equal; they are equal editions when the status is equal as well.
// Used by the counter upsert and by the in-memory cache of the data-access layer. Pure
// functions: safe from any task.
#pragma once

#include <span>
#include <vector>

#include "dbs/records/column_types.h"
#include "dbs/records/counter.h"
#include "statsprovider/catalogue.h"

namespace peldor::dbs {

struct spMetaIndex {
  int index = -1;         // of the first reported edition that is the stored one; -1 for none
  bool statusEq = false;  // its status equals the stored status
};

// The first reported edition that is the same edition as dbsMeta.
spMetaIndex FirstIndexInSpMetas(std::span<const statsprovider::CounterMetadata> spMetas,
                                const CounterMetadata& dbsMeta);

struct metasIntersection {
  // For each reported edition, in reported order, the id of the stored row of the same edition;
  // editions without one are left out.
  std::vector<DbID> ids;
  // True when every stored row is an equal edition of some reported one (true with no rows).
  bool intersectEditionsEq = true;
};

// Intersects the stored rows with the reported editions. When several stored rows match one
// reported edition, the last one wins; two identical reported editions get a row only in the
// first one's slot.
metasIntersection MetasIntersectIds(std::span<const CounterMetadata> dbsMetas,
                                    std::span<const statsprovider::CounterMetadata> spMetas);

// The ids of the stored rows, in their order, that are not in subMetaIds.
std::vector<DbID> MetasSubtract(std::span<const CounterMetadata> origMetas,
                                std::span<const DbID> subMetaIds);

}  // namespace peldor::dbs
