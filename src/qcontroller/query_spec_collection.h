// The query-spec collection: every realised query spec of the process, private to the query
// controller. It answers which specs a provider has (for planning), whether a query of the same
// content already exists (a provider's specs are keyed by their content hash), and which specs
// are due at a given second of the minute (for sampling).
//
// Each stored spec gets a random offset within its interval when it is added; it is due at every
// second s of the minute with s mod interval = offset. The offset index has one slot per
// interval and offset ("10|0" ... "60|59": 147 slots, made up front), so the sampler's question
// costs six slot lookups and a walk of the due specs only. A slot keys its specs by provider and
// hash, so specs of two providers whose contents hash alike never displace each other.
//
// Ownership: the collection keeps its own copy of every spec it stores, immutable from then on
// (the summarized-spec fill swaps in a new copy). It hands out either those stored specs (shared,
// read-only) or independent copies; every copy shares the stored spec's executing flag.
//
// Threads: every member may be called from any thread. One read-write lock guards all of it:
// add, removal and the fill write; lookups and the offset walk read. The walk's consumer runs
// under the read lock, so it must be short and must not change the collection. The lock comes
// before any lock a consumer takes (the controller's set of unavailable providers).
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/sync/rw_lock.h"
#include "pcommon/rsrc_id.h"
#include "qcontroller/query_spec.h"
#include "statsprovider/text_types.h"

namespace peldor::qcontroller {

// Draws a uniform integer from 0 to n - 1 (n > 0).
using OffsetDraw = std::function<int64_t(int64_t n)>;

// The process-wide pseudo-random source's draw.
int64_t drawFromProcessRandom(int64_t n);

class _querySpecCollection {
 public:
  using StoredSpec = std::shared_ptr<const QuerySpec>;

  // Empty, with every index slot. `draw` gives the offsets of added specs; tests fix it.
  explicit _querySpecCollection(OffsetDraw draw = drawFromProcessRandom);
  _querySpecCollection(const _querySpecCollection&) = delete;
  _querySpecCollection& operator=(const _querySpecCollection&) = delete;

  // Stores a copy of `spec` under its provider and hash, draws its offset and puts it in that
  // offset's slot: true. False, changing nothing, when the provider already holds a spec with
  // that hash (the stored one keeps its offset) or when the interval is not one of the
  // collection's. An empty provider is a programming error: base::Panic "engineer person, what
  // are you doing passing around empty QuerySpec?". A spec added again after its removal gets a
  // new offset.
  bool add(const QuerySpec& spec);

  // The stored spec of `spec`'s provider and hash, or null. With `doRemove` it is also taken
  // out of the collection (a provider's entry goes with its last spec).
  StoredSpec removeConditionally(const QuerySpec& spec, bool doRemove);

  // Gives the stored spec of `from`'s provider and hash, when it is summarized, `from`'s counter
  // instances: true when it did. The stored spec is replaced by a filled copy (same query id,
  // offset and flag), so holders of the old one never see it change.
  bool fillSummarized(const QuerySpec& from);

  // Copies of the provider's specs, in no fixed order.
  std::vector<QuerySpec> getQuerySpecsByProvider(const pcommon::RsrcId& provider) const;
  // The same copies, by hash.
  std::unordered_map<_hashKey, std::shared_ptr<QuerySpec>> getQuerySpecsByProviderAsMap(
      const pcommon::RsrcId& provider) const;
  // A copy of the provider's spec with that query id, or null; of several, the last one met.
  std::shared_ptr<QuerySpec> getQuerySpecByProviderAndQueryID(
      const pcommon::RsrcId& provider, const statsprovider::QueryID& queryID) const;

  // Calls `consumer(const StoredSpec&)` for every stored spec due at second `offset` of the
  // minute: for each interval I, those of the slot "I|offset mod I", intervals ascending. The
  // caller keeps `offset` within 0 to 59 (a negative one meets no slot).
  template <class Consumer>
  void collectSpecsByButterQueryOffset(int64_t offset, Consumer&& consumer) const;

 private:
  using slotKey = std::pair<pcommon::RsrcId, _hashKey>;
  using slot = std::map<slotKey, StoredSpec>;

  // The intervals from 10 to 60 that divide 60.
  static constexpr std::array<int64_t, 6> kIntervals{10, 12, 15, 20, 30, 60};

  // "I|o" into `buffer`; the view points into it.
  static std::string_view slotName(int64_t interval, int64_t offset, fmt::memory_buffer& buffer);
  const StoredSpec* findLocked(const pcommon::RsrcId& provider, _hashKey hash) const;

  const OffsetDraw draw_;
  mutable base::RwLock mu_;
  std::unordered_map<pcommon::RsrcId, std::unordered_map<_hashKey, StoredSpec>> pro2hashes_;
  const std::set<int64_t> precomputedIntervalSet_{kIntervals.begin(), kIntervals.end()};
  std::map<std::string, slot, std::less<>> butterQueryIdx_;
};

template <class Consumer>
void _querySpecCollection::collectSpecsByButterQueryOffset(int64_t offset,
                                                           Consumer&& consumer) const {
  fmt::memory_buffer buffer;
  base::ReadGuard guard(mu_);
  for (const int64_t interval : precomputedIntervalSet_) {
    const auto found = butterQueryIdx_.find(slotName(interval, offset % interval, buffer));
    if (found == butterQueryIdx_.end()) continue;
    for (const auto& entry : found->second) consumer(entry.second);
  }
}

}  // namespace peldor::qcontroller
