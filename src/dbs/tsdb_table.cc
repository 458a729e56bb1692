/*
 * Maps sample seconds to child tables of a partitioned PostgreSQL table and changes its sorted
 * list only after the database has answered. Creating and dropping follow the same path: test
 * under the read lock, release it, take the write lock, test again, then run the statement. When a
 * creation collides with a table the list does not know, the catalogue is read again and replaces
 * the list. Methods ending in Locked take no lock themselves, so their caller must hold mux_.
 */
#include "dbs/tsdb_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/errors/panic.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_value.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// SQLSTATE of CREATE TABLE on a name in use, and of DROP TABLE on a missing table.
constexpr std::string_view kDuplicateTable = "42P07";
constexpr std::string_view kUndefinedTable = "42P01";

// Releases the shared lock on every way out of the scope. The scope must end before a writeLock on
// the same mutex is taken, or the task would wait for its own read lock.
class readLock {
 public:
  explicit readLock(base::RwLock& mu) : mu_(mu) { mu_.RLock(); }
  ~readLock() { mu_.RUnlock(); }
  readLock(const readLock&) = delete;
  readLock& operator=(const readLock&) = delete;

 private:
  base::RwLock& mu_;
};

// Stays held while createLocked or a drop waits for the database, so tasks that need the list wait
// as long as the statement runs.
class writeLock {
 public:
  explicit writeLock(base::RwLock& mu) : mu_(mu) { mu_.Lock(); }
  ~writeLock() { mu_.Unlock(); }
  writeLock(const writeLock&) = delete;
  writeLock& operator=(const writeLock&) = delete;

 private:
  base::RwLock& mu_;
};

bool parseInt64(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // The pointer test refuses trailing text: "12x" parses as 12 but stops before the x. A number
  // beyond int64 is refused through ec.
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Empty pieces are kept, so "a__b" gives "a", "" and "b". The views point into s and must not
// outlive its text.
std::vector<std::string_view> splitUnderscores(std::string_view s) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t at = s.find('_'); at != std::string_view::npos; at = s.find('_', from)) {
    pieces.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(s.substr(from));
  return pieces;
}

partitionForTs covered(int64_t endExSec) {
  return {.tsCurrent = true, .endExSec = endExSec, .err = {}};
}

// tsCurrent stays true so that a database failure differs from a second that is too old, which
// answers false without an error.
partitionForTs failed(base::Error err) {
  return {.tsCurrent = true, .endExSec = 0, .err = std::move(err)};
}

std::string timestampLiteral(int64_t unixSec) { return FormatTimestamp(base::FromUnix(unixSec)); }

const TableModel& tablePgInherits() {
  // Never deleted, so the reference stays valid even while other static objects are destroyed at
  // exit.
  static const TableModel* const t = new TableModel({.name = "pg_inherits", .alias = "pg_i"});
  return *t;
}

}  // namespace

std::string dataPart::partName(std::string_view masterName) const {
  return fmt::format("{}_{}_{}", masterName, beginSec, endExSec);
}

std::string dataPart::String() const {
  return fmt::format("dbs.dataPart{{beginSec:{} endExSec:{}}}", beginSec, endExSec);
}

dataPart newDataPart(std::string_view prtName, std::string_view masterName) {
  dataPart dp;
  const std::string prefix = std::string(masterName) + "_";
  bool ok = prtName.starts_with(prefix);
  if (ok) {
    // The bounds are taken from the end because the master name may itself contain underscores:
    // stats_data_100_200 splits into four pieces, and the last two give 100 and 200.
    const std::vector<std::string_view> pieces = splitUnderscores(prtName);
    ok = pieces.size() >= 3 && parseInt64(pieces[pieces.size() - 2], &dp.beginSec) &&
         parseInt64(pieces.back(), &dp.endExSec) && dp.beginSec < dp.endExSec;
  }
  if (!ok) {
    Logger().Fatal("Internal error: corruption", plogger::String("partName", std::string(prtName)),
                   plogger::String("masterName", std::string(masterName)));
  }
  return dp;
}

base::Result<std::vector<dataPart>> getDataPartsFromDB(DbpqOrTx& dbpq,
                                                       std::string_view masterTableName) {
  // The cast to regclass makes PostgreSQL answer with table names instead of object ids. The
  // partitions must be on the connection's search path: otherwise the name carries its schema and
  // fails the prefix test in newDataPart.
  const std::string sqlcmd =
      tablePgInherits()
          .Select()
          .Cols("inhrelid::regclass")
          .Where(fmt::format("inhparent::regclass='{}'::regclass", masterTableName))
          .Any();
  std::vector<dataPart> dataParts;
  dataParts.reserve(200);
  base::Error err = dbpq.query(
      [&](const Scanner& row) {
        std::string name;
        if (base::Error e = row.Scan(&name)) return e;
        dataParts.push_back(newDataPart(name, masterTableName));
        return base::Error();
      },
      sqlcmd);
  if (err) {
    Logger().Error("selectDataParts():dbpq.query()", plogger::String("sqlcmd", sqlcmd),
                   plogger::Err(err));
    return {{}, err};
  }
  // The query asks for no order, while searchLocked and the drop of the oldest partition depend on
  // this one.
  std::sort(dataParts.begin(), dataParts.end(),
            [](const dataPart& a, const dataPart& b) { return a.beginSec < b.beginSec; });
  for (size_t ix = 0; ix + 1 < dataParts.size(); ++ix) {
    // After sorting, comparing neighbours is enough to find an overlap. [0, 3600) followed by
    // [3600, 7200) passes because 3600 < 3600 is false; a second partition starting at 3000 would
    // end the process.
    if (dataParts[ix + 1].beginSec < dataParts[ix].endExSec) {
      Logger().Fatal("Internal error: dataPart[] corruption",
                     plogger::Int("ix", static_cast<int64_t>(ix)),
                     plogger::String("dataParts[ix]", dataParts[ix].String()),
                     plogger::String("dataParts[ix+1]", dataParts[ix + 1].String()));
    }
  }
  return {std::move(dataParts), {}};
}

const TableModel& tableStatsData() {
  static const TableModel* const t = new TableModel({.name = "stats_data",
                                                     .alias = "dtr",
                                                     .cols2insert = "rsrcaddr,cntred,tstz,val",
                                                     .colsUnique = "tstz,rsrcaddr,cntred"});
  return *t;
}

tsdbTable::tsdbTable(Dbpq& dbpq, const TableModel& master, std::vector<dataPart> list,
                     base::Clock& clock)
    : dbpq_(dbpq), master_(master), clock_(clock), list_(std::move(list)) {}

std::unique_ptr<tsdbTable> newTsdbTable(Dbpq& dbpq, const TableModel& master, base::Clock& clock) {
  auto [list, err] = getDataPartsFromDB(dbpq, master.name());
  if (err) throw base::Panic(err);
  return std::make_unique<tsdbTable>(dbpq, master, std::move(list), clock);
}

int64_t tsdbTable::now() const { return base::UnixSeconds(clock_.Now()); }

bool tsdbTable::isTsCurrentLocked(int64_t tsSec) const {
  // With a retention of 604,800 a sample exactly that old gives 0 and is refused; one a second
  // younger gives 1 and passes. There is no upper limit, so seconds in the future pass too.
  return tsSec + retentionSecs_ - now() > 0 && tsSec >= minAllowedTsSecs_;
}

// Expiry counts from the partition's end: with a retention of 1,200, [0, 3600) falls due at second
// 4800. An empty list answers false even when forced, which keeps front() from being read on it.
bool tsdbTable::part0DueLocked(bool forced) const {
  if (list_.empty()) return false;
  return forced || list_.front().endExSec + retentionSecs_ - now() <= 0;
}

// With [3600, 7200) and [10800, 14400) in the list, 12000 hits index 1, 8000 falls in the gap and
// gets next = 1, 100 gets next = 0, and 20000 gets neither, which means append.
tsdbTable::searchResult tsdbTable::searchLocked(int64_t tsSec) const {
  // Newest first: almost every sample falls into the newest partition.
  for (size_t i = list_.size(); i-- > 0;) {
    const dataPart& dp = list_[i];
    if (dp.beginSec <= tsSec && tsSec < dp.endExSec) return {.hit = i, .next = std::nullopt};
    // The newer partitions were passed because they begin after tsSec, so the second lies in the
    // gap just behind this one.
    if (dp.endExSec <= tsSec) {
      if (i + 1 < list_.size()) return {.hit = std::nullopt, .next = i + 1};
      return {};
    }
  }
  // An empty list must answer "append", because createLocked reads list_[*next] whenever next is
  // set.
  if (list_.empty()) return {};
  return {.hit = std::nullopt, .next = 0};
}

partitionForTs tsdbTable::createPartitionIfTsCurrent(int64_t tsSec) {
  {
    // The usual case, a second already covered, ends here without blocking other readers.
    readLock lock(mux_);
    if (!isTsCurrentLocked(tsSec)) return {};
    const searchResult found = searchLocked(tsSec);
    if (found.hit) return covered(list_[*found.hit].endExSec);
  }
  writeLock lock(mux_);
  // Another task may have created it, or time may have moved, since the read lock was released.
  if (!isTsCurrentLocked(tsSec)) return {};
  // Searched afresh because the indexes found under the read lock may have shifted since.
  const searchResult found = searchLocked(tsSec);
  if (found.hit) return covered(list_[*found.hit].endExSec);
  return createLocked(tsSec, found);
}

partitionForTs tsdbTable::createLocked(int64_t tsSec, const searchResult& where) {
  // Counted before the statement runs, so attempts that fail are included.
  teleAdd(tele_.CntNewPartitions);
  if (where.next) teleAdd(tele_.cntNewPartitionsOutOfOrder);

  // Integer division rounds down to a multiple of the range: with 3,600, second 8000 gives [7200,
  // 10800).
  const int64_t aligned = (tsSec / partRangeSecs_) * partRangeSecs_;
  dataPart dp{.beginSec = aligned, .endExSec = aligned + partRangeSecs_};
  // The older neighbour sits just before the insertion point, or is the last partition when
  // appending. There is none at the front of the list or in an empty one.
  const std::optional<size_t> prev =
      where.next ? (*where.next > 0 ? std::optional<size_t>(*where.next - 1) : std::nullopt)
                 : (list_.empty() ? std::nullopt : std::optional<size_t>(list_.size() - 1));
  // Clipping cannot cut off tsSec: the search missed, so the older neighbour ends at or before it
  // and the newer one begins after it. If the older one ends at 7800, [7200, 10800) becomes [7800,
  // 10800).
  if (prev && list_[*prev].endExSec > dp.beginSec) {
    dp.beginSec = list_[*prev].endExSec;
    teleAdd(tele_.cntClipBegin);
  }
  if (where.next && list_[*where.next].beginSec < dp.endExSec) {
    dp.endExSec = list_[*where.next].beginSec;
    teleAdd(tele_.cntClipEndEx);
  }

  // Built after clipping, because the name is where a later catalogue read finds the bounds.
  const std::string name = dp.partName(master_.name());
  const std::string sqlcmd = master_.CreateTablePartition10(name, timestampLiteral(dp.beginSec),
                                                            timestampLiteral(dp.endExSec));
  Logger().Debug("create-table-partition", plogger::String("sqlcmd", sqlcmd));
  auto [n, err] = dbpq_.exec(0, sqlcmd);
  if (!err) {
    Logger().Info("data-table-partition", plogger::String("action", "CREATE"),
                  plogger::String("name", name));
    if (where.next) {
      // Inserting in front of the newer neighbour keeps the list sorted. The index is still valid
      // because the write lock has been held since the search.
      list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(*where.next), dp);
    } else {
      list_.push_back(dp);
    }
    return covered(dp.endExSec);
  }

  if (SqlState(err) == kDuplicateTable) {
    Logger().Debug("create-table-partition", plogger::String("duplicate-table", "addressed"),
                   plogger::Err(err));
    teleAdd(tele_.cntDuplicatePartitions);
    if (base::Error e = refreshListLocked()) return failed(e);
    // The table of that name counts as created only when it is one of our partitions and covers
    // the second; a table that merely holds the name would take no samples.
    const searchResult again = searchLocked(tsSec);
    if (again.hit) return covered(list_[*again.hit].endExSec);
    Logger().Error("Internal error", plogger::String("sqlcmd", sqlcmd), plogger::Err(err));
    return failed(err);
  }
  if (IsOverlappingPartition(err)) {
    Logger().Debug(
        "create-table-partition",
        plogger::String("partially-overlapping-partitions", "graceful-panic-caller-may-retry"),
        plogger::Err(err));
    teleAdd(tele_.cntPartiallyOverlappingPartitions);
    // No second attempt is made here; with the refreshed list, the next call clips against the
    // partition that was in the way.
    if (base::Error e = refreshListLocked()) return failed(e);
    return failed(err);
  }
  Logger().Error("Internal error", plogger::String("sqlcmd", sqlcmd), plogger::Err(err));
  return failed(err);
}

// When the read fails, the old list stays as it was.
base::Error tsdbTable::refreshListLocked() {
  auto [list, err] = getDataPartsFromDB(dbpq_, master_.name());
  if (err) return err;
  list_ = std::move(list);
  return {};
}

base::Result<int64_t> tsdbTable::dropPart0IfExpiredOr(bool forced) {
  {
    readLock lock(mux_);
    if (!part0DueLocked(forced)) return {0, {}};
  }
  writeLock lock(mux_);
  if (!part0DueLocked(forced)) return {0, {}};

  teleAdd(tele_.CntDroppedPartitions);
  // Copied, because the erase below removes the element while its bounds are still needed.
  const dataPart dropped = list_.front();
  const std::string name = dropped.partName(master_.name());
  const std::string sqlcmd = "DROP TABLE " + name;
  if (auto [n, err] = dbpq_.exec(0, sqlcmd); err) {
    // Only a missing table lets the drop go on; after any other error the entry must stay, since
    // its table may still exist.
    if (SqlState(err) != kUndefinedTable) {
      Logger().Error("Internal error", plogger::String("sqlcmd", sqlcmd), plogger::Err(err));
      return {0, err};
    }
    Logger().Debug("drop-table-partition", plogger::String("table-missing", "addressed"),
                   plogger::Err(err));
    teleAdd(tele_.cntDroppedPartNotFound);
  }
  Logger().Info("data-table-partition", plogger::String("action", "DROP"),
                plogger::String("name", name));
  list_.erase(list_.begin());
  if (forced) {
    teleAdd(tele_.cntDroppedPartitionsForced);
    // Without this the next sample of the dropped range, still within the retention, would create
    // the partition again. An unforced drop needs no such bound, as its seconds already fail the
    // retention test.
    minAllowedTsSecs_ = list_.empty() ? dropped.endExSec : list_.front().beginSec;
  }
  return {dropped.endExSec, {}};
}

bool tsdbTable::setRetentionSecs(int64_t retentionSecs) {
  if (retentionSecs <= 0) return false;
  const int64_t r = std::clamp(retentionSecs, kMinRetentionSecs, kMaxRetentionSecs);
  // A retention of 604,800 gives a range of 3,024. One of 1,000 is first raised to 1,200, whose
  // 200th part, 6, is then raised to 60.
  const int64_t range = std::clamp(r / 200, kMinPartRangeSecs, kMaxPartRangeSecs);
  resetConfig(r, range);
  return true;
}

void tsdbTable::resetConfig(int64_t retentionSecs, int64_t partRangeSecs) {
  int64_t retention = 0;
  int64_t range = 0;
  {
    writeLock lock(mux_);
    if (retentionSecs > 0) retentionSecs_ = retentionSecs;
    if (partRangeSecs > 0) partRangeSecs_ = partRangeSecs;
    // Copied out so that the log call runs after the lock is released.
    retention = retentionSecs_;
    range = partRangeSecs_;
  }
  Logger().Debug("TSDB config", plogger::Int("retentionSecs", retention),
                 plogger::Int("partRangeSecs", range));
}

int64_t tsdbTable::retentionSecs() const {
  readLock lock(mux_);
  return retentionSecs_;
}

int64_t tsdbTable::partRangeSecs() const {
  readLock lock(mux_);
  return partRangeSecs_;
}

int64_t tsdbTable::lenListDataPart() const {
  readLock lock(mux_);
  return static_cast<int64_t>(list_.size());
}

part0Expiry tsdbTable::part0TimeToExpireSecs() const {
  readLock lock(mux_);
  // exists = false tells an empty list from a partition with 0 seconds left.
  if (list_.empty()) return {};
  return {.seconds = list_.front().endExSec + retentionSecs_ - now(), .exists = true};
}

std::vector<dataPart> tsdbTable::listDataParts() const {
  readLock lock(mux_);
  // The copy can be out of date as soon as the lock is released.
  return list_;
}

}  // namespace peldor::dbs
