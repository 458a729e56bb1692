// The counter catalogue of the state store as read back: counters (table counter, alias c), their
// metadata editions (counter_metadata, cm) and the links of providers to editions with the
// edition status each provider reported (provider_x_cntrmeta, pc). The reads and the status
// update are methods of StateDB (sttdb.h); the two reads below also run inside a transaction,
// for the counter upsert.
//
// An edition is identified by its counter, edition id, sample type, units and scale. The texts of
// sample types, units, scales and statuses pass through as providers reported them.
//
// The records are plain values owned by the caller. The functions hold no state: safe from any
// task.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/common.h"
#include "dbs/dbpq.h"
#include "dbs/sql_builder.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/text_types.h"

namespace peldor::dbs {

// An edition id as the provider numbers it.
using MID = int64_t;

// A counter with one of its links: the link with the latest status change supplies PID and
// EdStatusAt.
struct Counter {
  DbID Id = 0;
  statsprovider::CID CID;
  DbID Rids = 0;  // the resource-id schema
  std::string Metric;
  DbID PID = 0;
  base::Time EdStatusAt{};

  // Reads c.id, c.cid, c.rids, c.metric, pc.pid, pc.counter_metadata (dropped), pc.ed_status
  // (dropped), pc.ed_status_ts.
  base::Error scan(const Scanner& row);
  // Reads only c.id, c.cid, c.rids, c.metric.
  base::Error scanLean(const Scanner& row);

  friend bool operator==(const Counter&, const Counter&) = default;
};

// An edition with one of its links (PID, EdStatus, EdStatusAt).
struct CounterMetadata {
  DbID Id = 0;
  DbID Counter = 0;
  dbs::MID MID = 0;
  statsprovider::CounterType SampleType;
  statsprovider::Unit Units;
  statsprovider::UnitFactor Scale;
  DbID PID = 0;
  statsprovider::CounterEditionStatus EdStatus;
  base::Time EdStatusAt{};

  // Reads cm.id, cm.counter, cm.mid, cm.s_type, cm.units, cm.scale, pc.pid, pc.counter_metadata
  // (dropped), pc.ed_status, pc.ed_status_ts.
  base::Error scanFull(const Scanner& row);

  friend bool operator==(const CounterMetadata&, const CounterMetadata&) = default;
};

struct CidMid {
  statsprovider::CID CID;
  dbs::MID MID = 0;

  friend bool operator==(const CidMid&, const CidMid&) = default;
};

// One edition linked to a provider, with the resource types of its counter's schema.
struct ExpandedCounterMetadataSummary {
  DbID Id = 0;  // the metadata row
  dbs::CidMid CidMid;
  statsprovider::CounterEditionStatus EdStatus;
  std::string Key;             // of the first definition read
  pcommon::RsrcType RsrcType;  // of the first definition read
  std::map<pcommon::RsrcType, std::string> TypeMap;

  // Reads metadata id, cid, mid, ed_status, key, type into a fresh entry.
  base::Error scan(const Scanner& row);

  friend bool operator==(const ExpandedCounterMetadataSummary&,
                         const ExpandedCounterMetadataSummary&) = default;
};

// The table models: counter (c), counter_metadata (cm), provider_x_cntrmeta (pc).
const TableModel& tableCounter();
const TableModel& tableCounterMetadata();
const TableModel& tablePxC();

// The comparisons SelectCounterMetadata accepts between ed_status and the given status; the
// empty text means no status filter. Any other text is refused, as it would enter the statement.
bool isAcceptedEdStatusCmpr(std::string_view cmpr);

// The statements of selectCounters and selectCounterMetadata for these filters (0 and "" leave a
// filter out), with their arguments in placeholder order. cmpr must be accepted already.
std::string sqlSelectCounters(bool isResultPxC, DbID pid, std::string_view cid, int64_t sinceSec,
                              SqlArgs& args);
std::string sqlSelectCounterMetadata(bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec,
                                     std::string_view cmpr,
                                     const statsprovider::CounterEditionStatus& cntEdStatus,
                                     SqlArgs& args);

// The statement of SelectCidMids; ok is false for a metric pattern that is not empty and is not
// one optional leading "*", ASCII letters, digits and dots, one optional trailing "*".
struct cidMidsQuery {
  std::string sqlcmd;
  SqlArgs args;
  bool ok = false;
};
cidMidsQuery sqlSelectCidMids(std::string_view cid, std::string_view metric,
                              const std::vector<std::string>& types);

// One Counter per counter with at least one link (per provider and counter with isResultPxC),
// in ascending (provider and) counter id. pid 0, cid "" and sinceSec 0 filter nothing; sinceSec
// keeps links whose status changed at or after that second.
base::Result<std::vector<Counter>> selectCounters(DbpqOrTx& dbtx, bool isResultPxC, DbID pid,
                                                  std::string_view cid, int64_t sinceSec);

// One CounterMetadata per edition with a link (per provider and edition with isResultPxC), in
// ascending (provider,) counter and metadata id; of several links the one with the lowest status
// text supplies the link's values. cmpr "" ignores cntEdStatus; a cmpr outside the accepted list
// is the bad-input error before any statement.
base::Result<std::vector<CounterMetadata>> selectCounterMetadata(
    DbpqOrTx& dbtx, bool isResultPxC, DbID pid, DbID cntrId, int64_t sinceSec,
    std::string_view cmpr, const statsprovider::CounterEditionStatus& cntEdStatus);

}  // namespace peldor::dbs
