// A query spec: one provider query that the service keeps alive in a stats provider. It holds
// the provider, the sampling interval, the counter instances the query reads, the acquisition
// specs it serves and, once realised, the query id the provider gave it. Its content hash, a
// CRC-32 of a canonical text of provider, interval and counter instances, identifies the query
// within its provider: two plans that ask for the same reads give the same hash.
//
// A query spec whose counter-instance list is empty is "summarized": it was rebuilt from a
// provider query summary row and carries only its query id, interval, provider, hash and
// acquisition-spec ids.
//
// Ownership and copies: a query spec is a small value. Its two lists are shared, immutable
// vectors (shared with the query proposal it was made from, and between copies), so a copy costs
// a few reference counts. Copies also share one executing-flag cell: setting or resetting it
// through any copy is seen through every other copy and through the stored spec.
//
// Threads: a spec is not changed once it is shared (the query-spec collection stores its own
// immutable copy), so it may be read from any thread. The executing flag is one atomic cell,
// changed only by compare-and-set, safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "dbs/records/column_types.h"
#include "pcommon/rsrc_id.h"
#include "qcurator/qcurator.h"
#include "statsprovider/query.h"
#include "statsprovider/text_types.h"

namespace peldor::qcontroller {

// The content hash of a query spec.
using _hashKey = uint32_t;

// The shared, immutable lists of a query spec.
using AcqSpecIDList = std::shared_ptr<const std::vector<dbs::DbID>>;
using CounterInstanceList = std::shared_ptr<const std::vector<statsprovider::CounterInstance>>;

class _querySpecCollection;

class QuerySpec {
 public:
  // Empty until the query is realised.
  const statsprovider::QueryID& QueryID() const { return queryID_; }
  // Seconds: 10, 12, 15, 20, 30 or 60.
  int64_t Interval() const { return interval_; }
  const pcommon::RsrcId& Provider() const { return provider_; }
  _hashKey Hash() const { return hash_; }
  // Never null.
  const std::vector<dbs::DbID>& AcqSpecIDs() const { return *acqSpecIDs_; }
  // Never null; empty for a summarized spec.
  const std::vector<statsprovider::CounterInstance>& CounterInstances() const {
    return *counterInstances_;
  }
  bool IsSummarized() const { return counterInstances_->empty(); }
  // The key of the spec's slot in the collection's offset index ("30|7"); empty until the
  // collection has stored the spec.
  const std::string& IntervalButterOffsetKey() const { return intervalButterOffsetKey_; }

  // Marks an execution as started: true when the flag went from 0 to 1, false when an execution
  // is already in progress.
  bool SetExecuting() const;
  // Marks the execution as over (from 1 to 0); no effect when none is in progress.
  void ResetExecuting() const;
  bool IsExecuting() const;

  // Records the id the provider gave the query when it was created; only on a spec that is not
  // yet shared (before it is added to the collection).
  void setQueryID(statsprovider::QueryID id) { queryID_ = std::move(id); }

  // "[query-id: q-7] [interval: 30] [provider: <HOST,host-9,moid>]": the form of the log fields
  // "query-spec" and "query_spec".
  std::string String() const;

 private:
  friend base::Result<std::shared_ptr<QuerySpec>> newQuerySpec(
      const pcommon::RsrcId& provider, std::shared_ptr<const qcurator::QueryProposal> proposal);
  friend QuerySpec newSummarizedQuerySpec(statsprovider::QueryID queryID, int64_t interval,
                                          pcommon::RsrcId provider, _hashKey contentHash,
                                          std::vector<dbs::DbID> acqSpecIDs);
  friend class _querySpecCollection;

  QuerySpec(statsprovider::QueryID queryID, int64_t interval, pcommon::RsrcId provider,
            AcqSpecIDList acqSpecIDs, CounterInstanceList counterInstances);

  statsprovider::QueryID queryID_;
  int64_t interval_ = 0;
  pcommon::RsrcId provider_;
  _hashKey hash_ = 0;
  AcqSpecIDList acqSpecIDs_;
  CounterInstanceList counterInstances_;
  // 1 while an execution is in progress; shared by every copy.
  std::shared_ptr<std::atomic<int32_t>> isExecutingFlag_;
  std::string intervalButterOffsetKey_;
};

// A new, unrealised query spec of `provider` from a curator's proposal (which must not be null):
// interval, acquisition-spec ids and counter instances are the proposal's own lists, shared, not
// copied; the flag is 0, the query id empty and the hash computed. An empty provider id is a
// programming error: it throws base::Panic "engineer person, what are you doing passing around
// empty Provider RsrcId?". An interval that is not one of 10, 12, 15, 20, 30 and 60 gives the
// error "Proposal contains an invalid interval".
base::Result<std::shared_ptr<QuerySpec>> newQuerySpec(
    const pcommon::RsrcId& provider, std::shared_ptr<const qcurator::QueryProposal> proposal);

// A summarized query spec, as rebuilt from a provider query summary row: no counter instances,
// the hash as stored, a new flag cell at 0.
QuerySpec newSummarizedQuerySpec(statsprovider::QueryID queryID, int64_t interval,
                                 pcommon::RsrcId provider, _hashKey contentHash,
                                 std::vector<dbs::DbID> acqSpecIDs);

// The canonical text of the spec's content: "{type|id value|scheme|interval" followed, when the
// spec has counter instances, by "|" and the instances, each "chandle:<handle>" with "|" and its
// resource ids when it has some, then "}". Instances, and the "key|value" renderings of the
// resource ids within one, are sorted by bytes and written as "{" then each one in braces then
// "}". Counter id and MID are left out (the handle stands for both); duplicates stay. Logged at
// debug level as "QuerySpec pseudocanonicalized" with the field "string".
std::string pseudoCanonicalize(const QuerySpec& spec);

// CRC-32 (the IEEE polynomial, reflected, with initial and final inversion) of the spec's
// canonical text.
_hashKey hash(const QuerySpec& spec);

}  // namespace peldor::qcontroller
