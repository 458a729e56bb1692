/*
 * Keeps the stored query specs under two indexes: by provider and content hash, and by a slot
 * named after the interval and a drawn offset. Both point to the same spec object, so adding,
 * removing and filling change the two under one write lock. A stored object is not edited in
 * place: fillSummarized swaps in a new one, and the provider lookups return copies that callers
 * may change freely.
 */
#include "qcontroller/query_spec_collection.h"

#include <iterator>

#include "base/errors/panic.h"
#include "util/process_random.h"

namespace peldor::qcontroller {

int64_t drawFromProcessRandom(int64_t n) { return util::ProcessRandom().Int63n(n); }

_querySpecCollection::_querySpecCollection(OffsetDraw draw) : draw_(std::move(draw)) {
  // Refused at construction, so that a missing draw does not surface only at the first add.
  if (!draw_) throw base::Panic("a query-spec collection needs an offset draw");
  fmt::memory_buffer buffer;
  // Creates the slots up front, for interval 30 from "30|0" to "30|29". The methods below only
  // look slots up and leave emptied ones in place.
  for (const int64_t interval : precomputedIntervalSet_) {
    for (int64_t offset = 0; offset < interval; ++offset) {
      butterQueryIdx_.emplace(slotName(interval, offset, buffer), slot{});
    }
  }
}

// The returned view points into the caller's buffer and is valid only until that buffer is reused
// or destroyed.
std::string_view _querySpecCollection::slotName(int64_t interval, int64_t offset,
                                                fmt::memory_buffer& buffer) {
  buffer.clear();
  fmt::format_to(std::back_inserter(buffer), "{}|{}", interval, offset);
  return {buffer.data(), buffer.size()};
}

// The caller must hold mu_, for reading or writing. The result points into the map, so it must not
// be used after the lock is released.
const _querySpecCollection::StoredSpec* _querySpecCollection::findLocked(
    const pcommon::RsrcId& provider, _hashKey hash) const {
  const auto hashes = pro2hashes_.find(provider);
  if (hashes == pro2hashes_.end()) return nullptr;
  const auto stored = hashes->second.find(hash);
  return stored == hashes->second.end() ? nullptr : &stored->second;
}

bool _querySpecCollection::add(const QuerySpec& spec) {
  if (spec.Provider().IsEmpty()) {
    throw base::Panic("engineer person, what are you doing passing around empty QuerySpec?");
  }
  if (!precomputedIntervalSet_.contains(spec.Interval())) return false;
  base::WriteGuard guard(mu_);
  // Done under the same write lock as the insertion, so two threads adding equal content cannot
  // both succeed.
  if (findLocked(spec.Provider(), spec.Hash()) != nullptr) return false;

  // The draw must lie from 0 to interval - 1: 7 for interval 30 selects slot "30|7". A value
  // outside finds no slot and panics before either index has changed.
  const int64_t offset = draw_(spec.Interval());
  fmt::memory_buffer buffer;
  const auto index = butterQueryIdx_.find(slotName(spec.Interval(), offset, buffer));
  if (index == butterQueryIdx_.end()) {
    throw base::Panic(fmt::format("offset {} drawn for interval {}", offset, spec.Interval()));
  }
  // The copy shares the caller's executing flag. Its slot key is set now, before the object
  // becomes visible through the indexes, because removal and filling need it to find the slot
  // again.
  auto stored = std::make_shared<QuerySpec>(spec);
  stored->intervalButterOffsetKey_ = index->first;
  pro2hashes_[spec.Provider()].emplace(spec.Hash(), stored);
  index->second.emplace(slotKey{spec.Provider(), spec.Hash()}, std::move(stored));
  return true;
}

// Matches by provider and hash only; the argument's query id plays no part. Without doRemove this
// is a plain lookup under the read lock. Either way the result is the stored spec, or null when
// there is none.
_querySpecCollection::StoredSpec _querySpecCollection::removeConditionally(const QuerySpec& spec,
                                                                           bool doRemove) {
  if (!doRemove) {
    base::ReadGuard guard(mu_);
    const StoredSpec* stored = findLocked(spec.Provider(), spec.Hash());
    return stored == nullptr ? nullptr : *stored;
  }
  base::WriteGuard guard(mu_);
  const auto hashes = pro2hashes_.find(spec.Provider());
  if (hashes == pro2hashes_.end()) return nullptr;
  const auto found = hashes->second.find(spec.Hash());
  if (found == hashes->second.end()) return nullptr;
  // Taken out before the erase destroys the map entry; the slot key needed for the second index is
  // read from it.
  StoredSpec stored = std::move(found->second);
  hashes->second.erase(found);
  if (hashes->second.empty()) pro2hashes_.erase(hashes);
  const auto index = butterQueryIdx_.find(stored->IntervalButterOffsetKey());
  if (index != butterQueryIdx_.end()) index->second.erase(slotKey{spec.Provider(), spec.Hash()});
  return stored;
}

// Gives false when from has no instances itself, when nothing is stored under its hash, or when
// the stored spec already has its instances.
bool _querySpecCollection::fillSummarized(const QuerySpec& from) {
  if (from.IsSummarized()) return false;
  base::WriteGuard guard(mu_);
  const StoredSpec* stored = findLocked(from.Provider(), from.Hash());
  if (stored == nullptr || !(*stored)->IsSummarized()) return false;
  // Starting from the stored spec keeps its query id, acquisition-spec ids, slot and flag cell, so
  // an execution in progress stays marked. Only the instances come from the argument.
  auto filled = std::make_shared<QuerySpec>(**stored);
  filled->counterInstances_ = from.counterInstances_;
  const auto index = butterQueryIdx_.find(filled->IntervalButterOffsetKey());
  // Both entries must be replaced, or one index would go on returning the summarized spec. The
  // slot is sure to exist, since add copied the key from it.
  index->second[slotKey{from.Provider(), from.Hash()}] = filled;
  pro2hashes_[from.Provider()][from.Hash()] = std::move(filled);
  return true;
}

std::vector<QuerySpec> _querySpecCollection::getQuerySpecsByProvider(
    const pcommon::RsrcId& provider) const {
  std::vector<QuerySpec> copies;
  base::ReadGuard guard(mu_);
  const auto hashes = pro2hashes_.find(provider);
  if (hashes == pro2hashes_.end()) return copies;
  copies.reserve(hashes->second.size());
  for (const auto& entry : hashes->second) copies.push_back(*entry.second);
  return copies;
}

std::unordered_map<_hashKey, std::shared_ptr<QuerySpec>>
_querySpecCollection::getQuerySpecsByProviderAsMap(const pcommon::RsrcId& provider) const {
  std::unordered_map<_hashKey, std::shared_ptr<QuerySpec>> copies;
  base::ReadGuard guard(mu_);
  const auto hashes = pro2hashes_.find(provider);
  if (hashes == pro2hashes_.end()) return copies;
  for (const auto& [hash, stored] : hashes->second) {
    // Separate mutable copies: calling setQueryID on one does not reach the collection.
    copies.emplace(hash, std::make_shared<QuerySpec>(*stored));
  }
  return copies;
}

std::shared_ptr<QuerySpec> _querySpecCollection::getQuerySpecByProviderAndQueryID(
    const pcommon::RsrcId& provider, const statsprovider::QueryID& queryID) const {
  base::ReadGuard guard(mu_);
  const auto hashes = pro2hashes_.find(provider);
  if (hashes == pro2hashes_.end()) return nullptr;
  const QuerySpec* match = nullptr;
  // There is no index by query id, so this scans the provider's specs.
  for (const auto& entry : hashes->second) {
    if (entry.second->QueryID() == queryID) match = entry.second.get();
  }
  return match == nullptr ? nullptr : std::make_shared<QuerySpec>(*match);
}

}  // namespace peldor::qcontroller
