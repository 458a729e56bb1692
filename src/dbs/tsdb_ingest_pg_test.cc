// Ingestion into a real stats_data. Statement-level triggers record every statement that stored
// rows (its text, its row count and its transaction), so a test sees how the rows went in: by
// COPY or INSERT, in which batches, in how many transactions; and every statement that inserted
// or updated addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dbs/records/log_capture_test_util.h"
#include "dbs/stores_test_db_util.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_ingest.h"
#include "dbs/tsdb_open.h"
#include "dbs/tsdb_test_db_util.h"
#include "dbsmgr/tsdb_sizes.h"
#include "testing/pg.h"

namespace peldor::dbs {
namespace {

using statsprovider::CounterValue;
using statsprovider::ResourceID;
using statsprovider::Snapshot;

// The handles run up from firstChandle, but the values start at 0 whatever the handle:
// Snap("vm-1", 1, 64) holds handle 64 with value 0. Two snapshots of the same vm share one
// address, so with the same timestamp their handles must not overlap unless a test wants
// duplicates.
Snapshot Snap(const std::string& vm, int numValues, int64_t firstChandle = 1) {
  Snapshot s;
  s.Resource = {ResourceID{"vm", "VM", "moid", vm}};
  for (int i = 0; i < numValues; ++i) {
    CounterValue v;
    v.Chandle = firstChandle + i;
    v.Value = 0.5 * i;
    s.Values.push_back(v);
  }
  return s;
}

// The current second, as the timestamps of a current execute result.
base::Time NowSec() { return base::FromUnix(base::UnixSeconds(base::SystemClock().Now())); }

// One entry of ingest_stmt_log. The trigger writes it in the transaction of the statement it logs,
// so a batch that fails leaves no entry and the tests see just the batches that were stored.
struct storedStatement {
  std::string kind;  // "COPY" or "INSERT"
  int64_t rows;
  std::string txid;
};

// The log tables and triggers are in place before a test opens its store, so they also see the
// first statements of that store.
class TsdbIngestPg : public ::testing::Test {
 protected:
  // The statement triggers sit on the parent table stats_data, which the ingestion names in its
  // statements, so partitions made later need no trigger of their own. The log tables may be left
  // from an earlier test, hence IF NOT EXISTS followed by TRUNCATE.
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs_ = std::make_unique<storestest::StoresTestDbs>();
    storestest::ExecState(R"(
      CREATE TABLE IF NOT EXISTS ingest_stmt_log (
        id bigserial, query text, nrows bigint, txid bigint);
      TRUNCATE ingest_stmt_log;
      CREATE OR REPLACE FUNCTION ingest_stmt_log_fn() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        INSERT INTO ingest_stmt_log (query, nrows, txid)
        SELECT current_query(), count(*), txid_current() FROM new_rows;
        RETURN NULL;
      END $$;
      DROP TRIGGER IF EXISTS ingest_stmt_log ON stats_data;
      CREATE TRIGGER ingest_stmt_log AFTER INSERT ON stats_data
        REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT
        EXECUTE FUNCTION ingest_stmt_log_fn();
      CREATE TABLE IF NOT EXISTS addr_stmt_log (id bigserial, query text, nrows bigint);
      TRUNCATE addr_stmt_log;
      CREATE OR REPLACE FUNCTION addr_stmt_log_fn() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        INSERT INTO addr_stmt_log (query, nrows)
        SELECT TG_OP || ' ' || current_query(), count(*) FROM new_rows;
        RETURN NULL;
      END $$;
      DROP TRIGGER IF EXISTS addr_insert_log ON rsrc_addr;
      CREATE TRIGGER addr_insert_log AFTER INSERT ON rsrc_addr
        REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT
        EXECUTE FUNCTION addr_stmt_log_fn();
      DROP TRIGGER IF EXISTS addr_update_log ON rsrc_addr;
      CREATE TRIGGER addr_update_log AFTER UPDATE ON rsrc_addr
        REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT
        EXECUTE FUNCTION addr_stmt_log_fn();)");
  }

  // A test that passes 1 for maxOpenConns shows that no step waits for a second connection while
  // it holds the first.
  std::shared_ptr<Tsdb> Open(TsdbConfig cfg = TsdbConfigDefault(), int maxOpenConns = 4) {
    return OpenTsdb(storestest::StateConnStr(), maxOpenConns, 0, 1, &cfg);
  }

  // Statements come in the order they were stored, by the log's serial id. The kind is the first
  // word of the client's own statement, which current_query() gives even inside the trigger.
  std::vector<storedStatement> Statements() {
    std::vector<storedStatement> out;
    for (const std::string& row :
         storestest::ColumnState("SELECT split_part(query, ' ', 1) || '|' || nrows || '|' || txid "
                                 "FROM ingest_stmt_log ORDER BY id")) {
      // A row reads like "COPY|128|7001": the first bar ends the kind, the second ends the row
      // count, and the rest is the transaction id.
      const size_t a = row.find('|');
      const size_t b = row.find('|', a + 1);
      out.push_back(
          {row.substr(0, a), std::stoll(row.substr(a + 1, b - a - 1)), row.substr(b + 1)});
    }
    return out;
  }

  // "INSERT|<rows>" or "UPDATE|<rows>" for each statement that wrote addresses; statements that
  // changed no row are left out.
  std::vector<std::string> AddressStatements() {
    // The logged text starts with TG_OP, so the first word tells what was done to the rows, even
    // where the statement itself starts with another word.
    return storestest::ColumnState(
        "SELECT split_part(query, ' ', 1) || '|' || nrows FROM addr_stmt_log WHERE nrows > 0 "
        "ORDER BY id");
  }

  // Counted through the parent table, so the rows of all partitions are included.
  int64_t Rows() {
    return std::stoll(storestest::ColumnState("SELECT count(*) FROM stats_data")[0]);
  }

  std::unique_ptr<storestest::StoresTestDbs> dbs_;
};

std::vector<int64_t> RowCounts(const std::vector<storedStatement>& stmts) {
  std::vector<int64_t> out;
  for (const auto& s : stmts) out.push_back(s.rows);
  return out;
}

// The size of the whole call decides, not that of a snapshot: 2 + 1 = 3 values are fewer than the
// default minDPsPerCopyIn, so smallBatch puts both snapshots into one INSERT. Together with the
// next test, where 44 rows still go by COPY, this needs a default from 4 to 44.
TEST_F(TsdbIngestPg, FewValuesGoInOneInsert) {
  auto tsdb = Open();
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 2), Snap("vm-2", 1)}, false);
  const auto stmts = Statements();
  ASSERT_EQ(stmts.size(), 1u);
  EXPECT_EQ(stmts[0].kind, "INSERT");
  EXPECT_EQ(stmts[0].rows, 3);
  EXPECT_EQ(Rows(), 3);
}

TEST_F(TsdbIngestPg, ACallsValuesGoInCopiesOf128RowsEachItsOwnTransaction) {
  auto tsdb = Open();
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 300)}, false);
  // 300 values make two full batches of kMaxDPsPerBatch and a rest of 300 - 256 = 44.
  const auto stmts = Statements();
  EXPECT_EQ(RowCounts(stmts), (std::vector<int64_t>{128, 128, 44}));
  for (const storedStatement& st : stmts) EXPECT_EQ(st.kind, "COPY");
  // The transaction that wrote each row, as the rows themselves tell.
  EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM stats_data GROUP BY xmin::text::bigint "
                                    "ORDER BY min(cntred)"),
            (std::vector<std::string>{"128", "128", "44"}));
  EXPECT_EQ(Rows(), 300);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 0);
  EXPECT_EQ(tsdb->tele().cntDPsIngested.load(), 300);
}

// batchDPs goes on into the next snapshot until the batch is full: the first batch takes 100 rows
// of vm-1 and 28 of vm-2, the second the other 72 of vm-2 and the 50 of vm-3.
TEST_F(TsdbIngestPg, ABatchSpansSnapshots) {
  auto tsdb = Open();
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 100), Snap("vm-2", 100), Snap("vm-3", 50)}, false);
  EXPECT_EQ(RowCounts(Statements()), (std::vector<int64_t>{128, 122}));
  EXPECT_EQ(Rows(), 250);
}

TEST_F(TsdbIngestPg, TheSameResultAgainStoresNothingAndDropsEveryRow) {
  auto tsdb = Open();
  // Taken once, because the timestamp is part of the unique key: a second NowSec() could fall in
  // the next second, and the rows would then be new ones.
  const base::Time ts = NowSec();
  const std::vector<Snapshot> result = {Snap("vm-1", 300)};
  tsdb->IngestSpData(ts, result, false);
  const int64_t before = tsdb->tele().cntDPsDropped.load();
  const double gaugeBefore = tsdbtest::GaugeValue("tsdb:DPs:dropped");
  // The first batch shrinks from 128 over 32, 8 and 2 to 1. At size 1 a duplicate is dropped
  // instead of tried again, and since no batch succeeds the size stays at 1, so the 300 rows are
  // dropped one by one.
  tsdb->IngestSpData(ts, result, false);
  EXPECT_EQ(Rows(), 300);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load() - before, 300);
  EXPECT_EQ(tsdbtest::GaugeValue("tsdb:DPs:dropped") - gaugeBefore, 300);
}

TEST_F(TsdbIngestPg, OneStoredRowInABatchIsTheOnlyOneDropped) {
  auto tsdb = Open();
  const base::Time ts = NowSec();
  // Row 64 of the batch (counter handle 64) is stored first, alone.
  tsdb->IngestSpData(ts, {Snap("vm-1", 1, 64)}, false);
  // Forgets the INSERT of the row stored first, so that the log holds the second call alone.
  storestest::ExecState("TRUNCATE ingest_stmt_log");
  tsdb->IngestSpData(ts, {Snap("vm-1", 128, 1)}, false);
  // By counter handle, the rows go in as 1-32, then 33-56 in eights, 57-62 in twos and 63 alone;
  // 64 is the duplicate, 65 goes alone and 66-128 together. That stores 127 rows beside the one
  // already there.
  EXPECT_EQ(Rows(), 128);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 1);
  // Every batch that meets the duplicate fails and is tried again at a quarter of its size;
  // every batch that succeeds brings the size back to 128. So 32 rows go, then 8, 8, 8, then 2,
  // 2, 2, then 1; the duplicate is dropped alone; one more row goes at the size it left (1),
  // and the 63 rows left at 128.
  EXPECT_EQ(RowCounts(Statements()), (std::vector<int64_t>{32, 8, 8, 8, 2, 2, 2, 1, 1, 63}));
  // The success of row 65 set the size back to 128, and the 63 rows left are enough for a COPY.
  EXPECT_EQ(Statements().back().kind, "COPY");
}

TEST_F(TsdbIngestPg, AFailureOtherThanADuplicateDropsThatBatchAlone) {
  // The server refuses the row of counter handle 200, which falls in the second batch.
  storestest::ExecState(R"(
    CREATE OR REPLACE FUNCTION refuse_200_fn() RETURNS trigger LANGUAGE plpgsql AS $$
    BEGIN
      IF NEW.cntred = 200 THEN RAISE EXCEPTION 'refused'; END IF;
      RETURN NEW;
    END $$;
    CREATE TRIGGER refuse_200 BEFORE INSERT ON stats_data FOR EACH ROW
      EXECUTE FUNCTION refuse_200_fn();)");
  // An exception raised by a trigger is not a unique violation, so IngestSpData does not go back
  // over the batch in smaller steps but drops it whole and takes the next one.
  auto tsdb = Open();
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 300)}, false);
  // Removed before the checks, so that the trigger cannot refuse rows of a later test.
  storestest::ExecState("DROP TRIGGER refuse_200 ON stats_data");
  EXPECT_EQ(RowCounts(Statements()), (std::vector<int64_t>{128, 44}));
  EXPECT_EQ(Rows(), 172);
  // The refused row is the 72nd of its batch (200 - 128), yet the 71 rows sent before it are gone
  // too: a COPY stores its rows together or not at all.
  EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM stats_data WHERE cntred > 128 AND "
                                    "cntred <= 256")[0],
            "0");
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 128);
  EXPECT_EQ(tsdb->tele().cntDPsIngested.load(), 172);
}

TEST_F(TsdbIngestPg, StoredRowsScatteredInALargeCallAreTheOnlyOnesDropped) {
  auto tsdb = Open();
  const base::Time ts = NowSec();
  // Counter handles 3, 500 and 998 of vm-2 are stored first.
  tsdb->IngestSpData(ts, {Snap("vm-2", 1, 3), Snap("vm-2", 1, 500), Snap("vm-2", 1, 998)}, false);
  ASSERT_EQ(Rows(), 3);
  // For the three handles stored with value 0 this call brings 1.0, 249.5 and 498.5. The zeros
  // counted at the end are those three and the first values of vm-1, vm-2 and vm-3, which makes 6;
  // had the stored rows been overwritten, 3 would be left.
  tsdb->IngestSpData(ts, {Snap("vm-1", 400), Snap("vm-2", 1000), Snap("vm-3", 400)}, false);
  EXPECT_EQ(Rows(), 1800);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 3);
  // The counter runs over both calls: 3 rows from the first, and 1800 - 3 = 1797 from the second.
  EXPECT_EQ(tsdb->tele().cntDPsIngested.load(), 3 + 1797);
  // Each stored row kept the first call's value.
  EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM stats_data WHERE val = 0")[0], "6");
}

TEST_F(TsdbIngestPg, EachAddressIsResolvedOnItsOwnAndThenFromTheCache) {
  auto tsdb = Open();
  std::vector<Snapshot> result = {Snap("vm-1", 1), Snap("vm-2", 1), Snap("vm-3", 1)};
  const base::Time now = NowSec();
  // The older hour goes first, so that the second call finds the addresses cached with an end that
  // lies before the end of its own partition.
  tsdb->IngestSpData(now - std::chrono::hours(1), result, false);
  EXPECT_EQ(AddressStatements(), (std::vector<std::string>{"INSERT|1", "INSERT|1", "INSERT|1"}));
  EXPECT_EQ(tsdbtest::Internals::CacheRsrcAddrs(*tsdb).num(), 3);

  // The next hour opens a new partition: every cached address's end moves.
  storestest::ExecState("TRUNCATE addr_stmt_log");
  tsdb->IngestSpData(now, result, false);
  EXPECT_EQ(AddressStatements(), (std::vector<std::string>{"UPDATE|1", "UPDATE|1", "UPDATE|1"}));
  // The end of the hour that holds now, not included in it: for 1700000000 the division gives
  // 472222, and 472223 * 3600 = 1700002800.
  const int64_t hourEnd = (base::UnixSeconds(now) / 3600 + 1) * 3600;
  EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM rsrc_addr WHERE end_ex_sec = " +
                                    std::to_string(hourEnd))[0],
            "3");

  // Cached and current: no address statement at all.
  storestest::ExecState("TRUNCATE addr_stmt_log");
  // Address and timestamp are those of the call before, so a new handle is needed to keep the rows
  // from being duplicates.
  for (Snapshot& s : result) s.Values[0].Chandle = 2;
  tsdb->IngestSpData(now, result, false);
  // The log was emptied just before, so an empty list means that the cache answered for all three
  // addresses.
  EXPECT_TRUE(AddressStatements().empty());
  EXPECT_EQ(Rows(), 9);
}

TEST_F(TsdbIngestPg, AnAddressThatCannotBeCreatedDropsOnlyItsSnapshot) {
  // NOT VALID leaves the rows already in rsrc_id unchecked, while new ones are checked, so
  // creating the address of vm-bad fails.
  storestest::ExecState(
      "ALTER TABLE rsrc_id ADD CONSTRAINT no_vm_bad CHECK (id_value <> 'vm-bad') NOT VALID");
  auto tsdb = Open();
  // The failed address keeps id 0 in sIx2rsrcAddrDbid. batchDPs counts its 7 values as dropped and
  // goes on filling the same batch: 100 rows of vm-1, then 28 of vm-2.
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 100), Snap("vm-bad", 7), Snap("vm-2", 100)}, false);
  storestest::ExecState("ALTER TABLE rsrc_id DROP CONSTRAINT no_vm_bad");
  EXPECT_EQ(Rows(), 200);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 7);
  EXPECT_EQ(tsdb->tele().errsSelectUpsertSpRsrcAddr.load(), 1);
  EXPECT_EQ(tsdb->tele().errsUpsertSpRsrcAddr.load(), 1);
}

TEST_F(TsdbIngestPg, OneConnectionIsEnoughForEveryStep) {
  // After a call whose addresses all came from the cache, one meets a new address, which needs
  // statements of its own.
  auto tsdb = Open(TsdbConfigDefault(), 1);
  // The four calls share one timestamp, so the handles of vm-1 go on from call to call (1, 201,
  // 401, 601) and no row is a duplicate.
  const base::Time ts = NowSec();
  tsdb->IngestSpData(ts, {Snap("vm-1", 200, 1)}, false);
  tsdb->IngestSpData(ts, {Snap("vm-1", 200, 201)}, false);
  tsdb->IngestSpData(ts, {Snap("vm-1", 200, 401), Snap("vm-2", 200)}, false);
  // Three rows go by INSERT, so both kinds of batch run over the single connection.
  tsdb->IngestSpData(ts, {Snap("vm-1", 3, 601)}, false);
  // vm-1 has 3 * 200 + 3 rows and vm-2 has 200.
  EXPECT_EQ(Rows(), 803);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 0);
}

TEST_F(TsdbIngestPg, ANewAddressAfterAnAllCachedCallCostsTheServerNoError) {
  auto tsdb = Open();
  const base::Time ts = NowSec();
  tsdb->IngestSpData(ts, {Snap("vm-1", 200, 1)}, false);
  // The counters alone would not show a statement that failed and was then tried again with
  // success; the server's log does. A duplicate would also be logged as an error there, so the
  // handles below must not overlap.
  peldor::testing::TestPgLog serverLog;
  tsdb->IngestSpData(ts, {Snap("vm-1", 200, 201)}, false);                     // all from the cache
  tsdb->IngestSpData(ts, {Snap("vm-1", 200, 401), Snap("vm-2", 200)}, false);  // vm-2 is new
  EXPECT_EQ(Rows(), 800);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 0);
  const std::string said = serverLog.Text();
  // This is the server's message for a COPY that the client broke off; the check after it covers
  // errors of other kinds.
  EXPECT_EQ(said.find("COPY from stdin failed"), std::string::npos) << serverLog.Path() << ":\n"
                                                                    << said;
  EXPECT_EQ(said.find("ERROR:"), std::string::npos) << serverLog.Path() << ":\n" << said;
}

TEST_F(TsdbIngestPg, AnExpiredTimestampStoresNothingAndResolvesNoAddress) {
  auto tsdb = Open();
  // Eight days back is beyond what the default configuration keeps.
  const base::Time old = NowSec() - std::chrono::hours(24 * 8);
  tsdb->IngestSpData(old, {Snap("vm-1", 3), Snap("vm-2", 4)}, false);
  EXPECT_EQ(tsdb->tele().cntDPsObsolete.load(), 7);
  EXPECT_EQ(tsdbtest::GaugeValue("tsdb:DPs:obsolete"), 7);
  // IngestSpData asks for the partition before it resolves addresses and returns as soon as the
  // timestamp is too old, so neither an address nor a partition is made.
  EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM rsrc_addr")[0], "0");
  EXPECT_EQ(tsdbtest::Internals::Table(*tsdb).lenListDataPart(), 0);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(TsdbIngestPg, AnInvalidAddressDropsOnlyItsValues) {
  auto tsdb = Open();
  Snapshot bad = Snap("vm-x", 6);
  // The space in the key makes the address invalid, so selectUpsertSpRsrcAddr gives no id for it.
  bad.Resource = {ResourceID{"bad key", "VM", "moid", "vm-x"}};
  Snapshot empty = Snap("vm-3", 0);
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 10), bad, empty, Snap("vm-2", 10)}, false);
  EXPECT_EQ(Rows(), 20);
  // The 6 values of the invalid address are dropped. The empty snapshot has nothing to drop and is
  // counted on its own, in cntEmptySpSnapshotValues.
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 6);
  EXPECT_EQ(tsdb->tele().errsSelectUpsertSpRsrcAddr.load(), 1);
  EXPECT_EQ(tsdb->tele().cntEmptySpSnapshotValues.load(), 1);
}

TEST_F(TsdbIngestPg, WithoutATransactionTheCallEndsAndDropsTheRowsLeft) {
  auto tsdb = Open();
  const base::Time ts = NowSec();
  // The partition and the address are in place, so only the batches need the database.
  tsdb->IngestSpData(ts, {Snap("vm-1", 1, 1000)}, false);
  ASSERT_EQ(Rows(), 1);
  // Closes the pool under the store, not the store itself, so IngestSpData gets past its closed_
  // check and fails at its first batch.
  ASSERT_FALSE(tsdb->getDbpq().Close());
  // The same ts keeps this call in the existing partition. The copy fails before batchDPs can take
  // a row, so the cursor has not moved: valuesFrom counts all 300 values at once and the loop
  // ends.
  tsdb->IngestSpData(ts, {Snap("vm-1", 300)}, false);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 300);
}

TEST_F(TsdbIngestPg, APartitionThatCannotBeMadeDropsTheSamples) {
  auto tsdb = Open();
  // Closed before any partition exists, so createPartitionIfTsCurrent fails for a timestamp that
  // is current. The samples then count as dropped and not as obsolete.
  ASSERT_FALSE(tsdb->getDbpq().Close());
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 4), Snap("vm-2", 3)}, false);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 7);
  EXPECT_EQ(tsdb->tele().cntDPsObsolete.load(), 0);
  // Unlike IngestSpData, InsertDataPoint also hands the error to its caller, besides counting the
  // sample.
  base::Error err = tsdb->InsertDataPoint({1, 1, base::UnixSeconds(NowSec()), 1.0});
  EXPECT_TRUE(err);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 8);
}

TEST_F(TsdbIngestPg, AFailedForcedDropIsLoggedAndTheIngestionGoesOn) {
  const int64_t hour = 3600;
  // Rounded down to the full hour, as partitions begin on the hour, and three hours back, which is
  // recent enough not to have expired.
  const int64_t old = base::UnixSeconds(NowSec()) / hour * hour - 3 * hour;
  storestest::ExecState(tableStatsData().CreateTablePartition10(
      "stats_data_" + std::to_string(old) + "_" + std::to_string(old + hour),
      FormatTimestamp(base::FromUnix(old)), FormatTimestamp(base::FromUnix(old + hour))));
  // Small at the first check, far above the watermark at every later one.
  auto checks = std::make_shared<std::atomic<int>>(0);
  TsdbConfig cfg = TsdbConfigDefault();
  // The counter is shared with the test, which reads from it how many size checks were made.
  cfg.getDbSizeBytes = [checks] { return checks->fetch_add(1) == 0 ? 0 : int64_t{1} << 60; };
  auto tsdb = Open(cfg);
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 1)}, false);
  ASSERT_EQ(Rows(), 1);
  // The partition made above and the one of the current hour.
  ASSERT_EQ(tsdbtest::Internals::Table(*tsdb).lenListDataPart(), 2);
  // IngestSpData checks the size when this count has come down to 0 or below, so the next call is
  // sure to check.
  tsdbtest::Internals::NumDPsUntilEvalTsdbSize(*tsdb).store(0);
  // Makes the forced drop fail, and the batches after it as well.
  ASSERT_FALSE(tsdb->getDbpq().Close());
  LogCapture logs;
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 300, 10)}, false);
  EXPECT_EQ(checks->load(), 2);
  EXPECT_NE(logs.Text().find("Failed to drop the oldest partition of a TSDB above its watermark"),
            std::string::npos)
      << logs.Text();
  // A partition whose drop failed stays in the store's list.
  EXPECT_EQ(tsdbtest::Internals::Table(*tsdb).lenListDataPart(), 2);
  // The 300 values are counted by the batches, which shows that the call went on after the failed
  // drop.
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 300);
}

TEST_F(TsdbIngestPg, AfterCloseNothingTouchesThePool) {
  auto tsdb = Open();
  bool choresRan = false;
  // An error tests as true, so EXPECT_FALSE on a base::Error means success. The function passed in
  // must run on the first close and must not run on the second.
  EXPECT_FALSE(tsdb->CloseTsDB([&] { choresRan = true; }));
  EXPECT_TRUE(choresRan);
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 7)}, false);
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 7);
  EXPECT_TRUE(tsdb->InsertDataPoint({1, 1, base::UnixSeconds(NowSec()), 1.0}));
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 8);
  // GetDataPage finds the store closed and returns its error before it reads, so the visitor is
  // not called.
  EXPECT_TRUE(tsdb->GetData(true, {}, {}, 0, INT64_MAX, [](DbID, DbID, int64_t, double) {}));
  EXPECT_FALSE(tsdb->FlushBuffers());
  EXPECT_FALSE(tsdb->deletePartitionIfDbTooLarge());
  EXPECT_TRUE(tsdb->DropPartitionsIfExpired(&tsdbtest::Internals::Table(*tsdb)));
  EXPECT_FALSE(tsdb->CloseTsDB([&] { FAIL() << "closed twice"; }));
}

TEST_F(TsdbIngestPg, InsertDataPointStoresOneRowOrCountsIt) {
  auto tsdb = Open();
  const int64_t now = base::UnixSeconds(NowSec());
  // The sample is stored under the ids as given; 11 and 22 are not looked up or created first.
  EXPECT_FALSE(tsdb->InsertDataPoint({11, 22, now, 3.25}));
  EXPECT_EQ(
      storestest::ColumnState(
          "SELECT rsrcaddr || ',' || cntred || ',' || extract(epoch FROM tstz)::bigint || ',' "
          "|| val FROM stats_data")[0],
      "11,22," + std::to_string(now) + ",3.25");
  // Same address, counter and second, so the key is taken whatever the value. There is no back-off
  // for a single row: the unique violation comes straight back to the caller.
  base::Error dup = tsdb->InsertDataPoint({11, 22, now, 4});
  EXPECT_EQ(SqlState(dup), "23505");
  EXPECT_EQ(tsdb->tele().cntDPsDropped.load(), 1);
  // A sample eight days old is counted as obsolete, and that is no error for the caller.
  EXPECT_FALSE(tsdb->InsertDataPoint({11, 22, now - 8 * 86400, 4}));
  EXPECT_EQ(tsdb->tele().cntDPsObsolete.load(), 1);
}

TEST_F(TsdbIngestPg, ReadsComeBackFilteredAndInOrder) {
  auto tsdb = Open();
  const base::Time t0 = NowSec();
  tsdb->IngestSpData(t0 - std::chrono::seconds(10), {Snap("vm-1", 3), Snap("vm-2", 3)}, false);
  tsdb->IngestSpData(t0, {Snap("vm-1", 3), Snap("vm-2", 3)}, false);
  const std::vector<std::string> ids =
      storestest::ColumnState("SELECT id FROM rsrc_addr ORDER BY id");
  ASSERT_EQ(ids.size(), 2u);
  // Snapshots are resolved in order, so vm-2 got the higher id.
  const int64_t vm2 = std::stoll(ids[1]);
  std::vector<std::string> seen;
  // An entry reads: 1 if the row is of vm-2, the counter handle, the seconds from t0, the value.
  auto collect = [&](DbID ra, DbID ce, int64_t ts, double v) {
    seen.push_back(std::to_string(ra == vm2) + "/" + std::to_string(ce) + "/" +
                   std::to_string(ts - base::UnixSeconds(t0)) + "/" + std::to_string(v));
  };
  // The filters leave handles 2 and 3 of vm-2 at t0. They come back in the order of cntred, so
  // offset 1 skips handle 2, and handle 3 has the value 0.5 * 2 = 1.
  ASSERT_FALSE(
      tsdb->GetDataPage(true, {vm2}, {2, 3}, base::UnixSeconds(t0), INT64_MAX, 1, 5, collect));
  EXPECT_EQ(seen, (std::vector<std::string>{"1/3/0/1.000000"}));
  seen.clear();
  // A start of -5 sets no lower bound, and the end is exclusive, so the rows at t0 stay out:
  // handle 1 of both machines at t0 - 10 remains.
  ASSERT_FALSE(tsdb->GetData(false, {}, {1}, -5, base::UnixSeconds(t0), collect));
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TsdbIngestPg, APageReadLogsItsStatement) {
  auto tsdb = Open();
  LogCapture logs;
  // The statement is logged before it runs, so no stored rows are needed. It shows placeholders
  // and not the ids or the start time, while the limit stands in the text.
  ASSERT_FALSE(tsdb->GetDataPage(true, {7, 9}, {1001}, 1600000000, INT64_MAX, 0, 5200,
                                 [](DbID, DbID, int64_t, double) {}));
  EXPECT_NE(logs.Text().find(
                R"(GetDataPage():	{"Peldor": "MVP", "sqlcmd": "SELECT dtr.rsrcaddr,dtr.cntred,)"
                R"(dtr.tstz,dtr.val FROM stats_data dtr WHERE rsrcaddr IN ($1,$2) AND cntred IN )"
                R"(($3) AND to_timestamp($4) <= tstz ORDER BY tstz,rsrcaddr,cntred LIMIT 5200"})"),
            std::string::npos)
      << logs.Text();
}

TEST_F(TsdbIngestPg, AVisitorMayAskTheStoreAgainWithOneConnection) {
  // With a single connection, the inner read could not get one if the outer read still held it.
  // GetDataPage therefore collects its page first and calls the visitor afterwards.
  auto tsdb = Open(TsdbConfigDefault(), 1);
  tsdb->IngestSpData(NowSec(), {Snap("vm-1", 3)}, false);
  int inner = 0;
  base::Error err = tsdb->GetData(true, {}, {}, 0, INT64_MAX, [&](DbID, DbID, int64_t, double) {
    EXPECT_FALSE(
        tsdb->GetData(true, {}, {}, 0, INT64_MAX, [&](DbID, DbID, int64_t, double) { ++inner; }));
  });
  EXPECT_FALSE(err) << err.Text();
  // Each of the 3 outer rows starts a read of 3 rows.
  EXPECT_EQ(inner, 9);
}

// A file system far fuller than any watermark, as the root file system of a busy host may be.
class fullDisk final : public dbsmgr::PeldorPostgresProcess {
 public:
  // The same sizes for any path: 2^50 and 2^49 bytes, both far above the watermarks below. If the
  // size check went by them, the first case would lose a partition too.
  dbsmgr::dbSizesBytes GetDbSizesBytes(const std::string&) override {
    return {int64_t{1} << 50, int64_t{1} << 49};
  }
  bool IsContainerized() override { return false; }
  void Shutdown() override {}
};

TEST_F(TsdbIngestPg, OutsideTheApplianceTheDatabaseSizeDecidesTheDrop) {
  const int64_t hour = 3600;
  const int64_t thisHour = base::UnixSeconds(NowSec()) / hour * hour;
  const struct {
    int64_t watermark;
    // Out of three: the two made by hand and the one that the ingestion makes for the current
    // hour.
    size_t partitionsLeft;
  } cases[] = {
      {int64_t{1} << 30, 3},  // the database is far below 1 GiB: nothing dropped
      {1, 2},                 // any database is above 1 byte: the oldest goes
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh state, so a partition dropped or kept by the case before does
    // not count.
    storestest::Reset();
    for (int64_t begin : {thisHour - 3 * hour, thisHour - 2 * hour}) {
      storestest::ExecState(tableStatsData().CreateTablePartition10(
          "stats_data_" + std::to_string(begin) + "_" + std::to_string(begin + hour),
          FormatTimestamp(base::FromUnix(begin)), FormatTimestamp(base::FromUnix(begin + hour))));
    }
    TsdbConfig cfg = TsdbConfigDefault();
    // Of the two cases this value alone differs, so the number of partitions left depends on how
    // the database's size compares with it.
    cfg.SizeWatermark = c.watermark;
    cfg.getDbSizeBytes = dbsmgr::ComputeFuncGetDbSizeBytes(std::make_shared<fullDisk>(), false);
    auto tsdb = Open(cfg);
    tsdb->IngestSpData(NowSec(), {Snap("vm-1", 3)}, false);
    EXPECT_EQ(tsdbtest::Internals::Table(*tsdb).listDataParts().size(), c.partitionsLeft)
        << c.watermark;
    // The server's catalog must agree with the store's own list: the partition has to be gone from
    // the database and not just from memory.
    EXPECT_EQ(storestest::ColumnState("SELECT count(*) FROM pg_inherits WHERE "
                                      "inhparent='stats_data'::regclass")[0],
              std::to_string(c.partitionsLeft));
    // Closed before the next case resets the state under it.
    std::ignore = tsdb->CloseTsDB([] {});
  }
}

}  // namespace
}  // namespace peldor::dbs
