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
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/counter.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/text_types.h"

namespace peldor::dbs {

// The row readers of the counter catalogue's records: scanCounter reads c.id, c.cid, c.rids,
// c.metric, pc.pid, pc.counter_metadata (dropped), pc.ed_status (dropped), pc.ed_status_ts;
// scanCounterLean only c.id, c.cid, c.rids, c.metric; scanCounterMetadataFull reads cm.id,
// cm.counter, cm.mid, cm.s_type, cm.units, cm.scale, pc.pid, pc.counter_metadata (dropped),
// pc.ed_status, pc.ed_status_ts; scanExpandedSummary reads metadata id, cid, mid, ed_status, key,
// type into a fresh entry.
base::Error scanCounter(const Scanner& row, Counter& c);
base::Error scanCounterLean(const Scanner& row, Counter& c);
base::Error scanCounterMetadataFull(const Scanner& row, CounterMetadata& m);
base::Error scanExpandedSummary(const Scanner& row, ExpandedCounterMetadataSummary& e);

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
