// The partitioned samples table of the time-series store (stats_data) and its in-memory list of
// time partitions.
//
// Each partition (dataPart) covers a half-open range [beginSec, endExSec) of Unix seconds and is
// a child table named "<master>_<beginSec>_<endExSec>", so the list is rebuilt from the
// catalogue (pg_inherits) at every open. Partitions are created one at a time, on demand, when a
// sample arrives for a current second that no partition covers, and are dropped oldest first:
// when expired (the partition-drop task) or by force (the store's size check).
//
// A second is current when it is younger than the retention and not below the lowest allowed
// second: tsSec + retention - now > 0 and tsSec >= minAllowedTsSecs. A partition has expired
// when endExSec + retention - now <= 0. Now is read from the table's clock at each test.
//
// Database failures while creating or dropping a partition, or while re-reading the catalogue
// after a failed creation, come back as errors: the caller drops its batch (ingestion) or waits
// before trying again (the drop task); a lost connection never ends the process. Only a child
// table whose name does not parse, or overlapping partitions in the catalogue, end the process
// (fatal log): the store cannot know what such a table holds.
//
// Threads: every member is safe from any task. The lock guards the list, the retention, the
// range and the lowest allowed second; statements that create or drop a partition run under the
// write lock, so at most one runs at a time. The telemetry counters change atomically. The
// Dbpq, the master model and the clock must outlive the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/rw_lock.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/sttdb_telemetry.h"

namespace peldor::dbs {

// One time partition of the samples table: [beginSec, endExSec), beginSec < endExSec.
struct dataPart {
  int64_t beginSec = 0;
  int64_t endExSec = 0;

  // "<masterName>_<beginSec>_<endExSec>", for example stats_data_1600000000_1600003600.
  std::string partName(std::string_view masterName) const;
  // "dbs.dataPart{beginSec:<b> endExSec:<e>}", for log records.
  std::string String() const;

  friend bool operator==(const dataPart&, const dataPart&) = default;
};

// Parses a partition's table name made by partName for `masterName`. A name that does not
// parse (wrong prefix, fewer than three "_"-separated pieces, bounds that are not decimal int64
// or not ascending) logs "Internal error: corruption" at fatal level and ends the process.
dataPart newDataPart(std::string_view prtName, std::string_view masterName);

// The partitions of masterTableName from the catalogue, sorted by beginSec. A failed query is
// logged at error level ("selectDataParts():dbpq.query()") and returned. Names that do not parse
// and overlapping partitions end the process (fatal log); touching partitions and gaps are fine.
base::Result<std::vector<dataPart>> getDataPartsFromDB(DbpqOrTx& dbpq,
                                                       std::string_view masterTableName);

// The model of stats_data: alias "dtr", insert columns rsrcaddr,cntred,tstz,val, unique (and
// partition primary key) tstz,rsrcaddr,cntred.
const TableModel& tableStatsData();

// The table's counters; gauges read them (registerTeleOfDataTables in tsdb.h).
struct TelemetryOfTsdbTable {
  teleCounter cntNewPartitionsOutOfOrder{0};
  teleCounter CntNewPartitions{0};
  teleCounter cntDuplicatePartitions{0};
  teleCounter cntPartiallyOverlappingPartitions{0};
  teleCounter cntClipBegin{0};
  teleCounter cntClipEndEx{0};
  teleCounter CntDroppedPartitions{0};
  teleCounter cntDroppedPartitionsForced{0};
  teleCounter cntDroppedPartNotFound{0};
  // Never updated: the list-length gauge reads the list itself.
  teleCounter LenListDataPart{0};
};

// What createPartitionIfTsCurrent answers. With err set no partition was made for the second
// (tsCurrent is true, endExSec 0): the caller drops the samples of that second.
struct partitionForTs {
  bool tsCurrent = false;
  int64_t endExSec = 0;
  base::Error err;
};

// The seconds until the oldest partition expires (<= 0: expired) when a partition exists.
struct part0Expiry {
  int64_t seconds = 0;
  bool exists = false;
};

// The bounds setRetentionSecs applies.
inline constexpr int64_t kMinRetentionSecs = 1200;
inline constexpr int64_t kMaxRetentionSecs = 31622400;  // 366 days
inline constexpr int64_t kMinPartRangeSecs = 60;
inline constexpr int64_t kMaxPartRangeSecs = 345600;
// The values every open starts with.
inline constexpr int64_t kDefaultRetentionSecs = 604800;  // 7 days
inline constexpr int64_t kDefaultPartRangeSecs = 3600;

class tsdbTable {
 public:
  // `list` sorted and checked as getDataPartsFromDB returns it.
  tsdbTable(Dbpq& dbpq, const TableModel& master, std::vector<dataPart> list, base::Clock& clock);
  tsdbTable(const tsdbTable&) = delete;
  tsdbTable& operator=(const tsdbTable&) = delete;

  // For a current second: makes sure a partition covers it (creating one when none does, aligned
  // to the partition range and clipped to its neighbours) and answers true and that partition's
  // end. For any other second: false and 0, nothing created. A table of the same name found in
  // the database (42P07) counts as created once the list has been re-read from the catalogue; an
  // overlap (42P17) re-reads the list and returns the error, so a later call may succeed.
  partitionForTs createPartitionIfTsCurrent(int64_t tsSec);

  // Drops the oldest partition when it has expired, or in any case when `forced`; answers its
  // endExSec, or 0 when nothing was dropped. A partition whose table is already gone (42P01)
  // counts as dropped. Any other failure keeps the partition and is returned. A forced drop
  // raises the lowest allowed second so the dropped range is not created again.
  base::Result<int64_t> dropPart0IfExpiredOr(bool forced);

  // Retention with bounds: r <= 0 is refused (false); r is bounded to 1,200..31,622,400, the
  // range for new partitions becomes r / 200 bounded to 60..345,600.
  bool setRetentionSecs(int64_t retentionSecs);
  // Replaces each positive value, without bounds, and logs "TSDB config".
  void resetConfig(int64_t retentionSecs, int64_t partRangeSecs);

  int64_t retentionSecs() const;
  int64_t partRangeSecs() const;
  int64_t lenListDataPart() const;
  part0Expiry part0TimeToExpireSecs() const;
  // A copy of the list, oldest first.
  std::vector<dataPart> listDataParts() const;

  TelemetryOfTsdbTable& tele() { return tele_; }

 private:
  struct searchResult {
    std::optional<size_t> hit;
    std::optional<size_t> next;  // where a new partition goes; none: after every partition
  };
  int64_t now() const;
  bool isTsCurrentLocked(int64_t tsSec) const;
  bool part0DueLocked(bool forced) const;
  searchResult searchLocked(int64_t tsSec) const;
  partitionForTs createLocked(int64_t tsSec, const searchResult& where);
  base::Error refreshListLocked();

  Dbpq& dbpq_;
  const TableModel& master_;
  base::Clock& clock_;
  mutable base::RwLock mux_;
  std::vector<dataPart> list_;
  int64_t retentionSecs_ = kDefaultRetentionSecs;
  int64_t partRangeSecs_ = kDefaultPartRangeSecs;
  int64_t minAllowedTsSecs_ = 0;
  TelemetryOfTsdbTable tele_;
};

// Reads the list from the catalogue and makes the table with the opening values (retention
// 604,800 s, range 3,600 s, lowest allowed second 0). A failed read raises base::Panic: the store
// cannot open without knowing its partitions.
std::unique_ptr<tsdbTable> newTsdbTable(Dbpq& dbpq, const TableModel& master,
                                        base::Clock& clock = base::SystemClock());

}  // namespace peldor::dbs
