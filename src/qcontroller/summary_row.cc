/*
 * Converts between a query spec and its stored row, one function for each direction. Both split or
 * join the hash with shifts, so the stored byte order is the same on every machine. The two loops
 * must keep the same order, or a hash written by one run would read back as another value in the
 * next.
 */
#include "qcontroller/summary_row.h"

#include <cstddef>
#include <utility>

namespace peldor::qcontroller {

constexpr std::size_t kHashBytes = sizeof(_hashKey);

dbs::PrvdrQrySmry summaryRowOf(const QuerySpec& spec, dbs::DbID providerID) {
  dbs::PrvdrQrySmry row;
  row.ProviderId = providerID;
  row.QueryId = spec.QueryID().str();
  row.IntervalSecs = spec.Interval();
  row.Hash.resize(kHashBytes);
  // The hash 0x9F4C5448 is stored as 48 54 4C 9F: byte i holds bits 8*i to 8*i+7.
  for (std::size_t i = 0; i < kHashBytes; ++i) {
    row.Hash[i] = static_cast<uint8_t>(spec.Hash() >> (8 * i));
  }
  row.AcqSpecIds = std::vector<int64_t>(spec.AcqSpecIDs().begin(), spec.AcqSpecIDs().end());
  return row;
}

QuerySpec summary2spec(const dbs::PrvdrQrySmry& row, pcommon::RsrcId provider) {
  _hashKey hash = 0;
  // A short column leaves the high bytes at 0, and bytes past the key's width are ignored.
  for (std::size_t i = 0; i < kHashBytes && i < row.Hash.size(); ++i) {
    // The cast comes before the shift: a bare byte is promoted to int, where 0x9F shifted by 24
    // doesn't fit in 32 bits.
    hash |= static_cast<_hashKey>(row.Hash[i]) << (8 * i);
  }
  std::vector<dbs::DbID> acqSpecIDs;
  // An absent id list reads back as an empty one.
  if (row.AcqSpecIds) acqSpecIDs.assign(row.AcqSpecIds->begin(), row.AcqSpecIds->end());
  return newSummarizedQuerySpec(statsprovider::QueryID(row.QueryId), row.IntervalSecs,
                                std::move(provider), hash, std::move(acqSpecIDs));
}

}  // namespace peldor::qcontroller
