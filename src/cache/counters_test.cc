/*
 * Checks the upsert, the reads and the clean-up of the counter catalogue against a state database
 * that starts with two providers and no counters. Most checks compare row counts over five tables,
 * and log lines show which way the upsert took. The steps inside a test build on each other, and
 * the literal ids 101 and 102 depend on the order of insertion, so steps cannot be moved or
 * removed freely.
 */
#include "cache/counters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "cache/cache_test_util.h"
#include "cache/sqlite_error.h"
#include "testing/catalogue_records.h"

namespace peldor::cache {
namespace {

using peldor::testing::SchemaLevel;

using cachetest::LinesWith;
using cachetest::QueryInt;
using dataaccess::UpsertStatsCounterTest;
using dbs::DbID;

// The status goes to the provider's link, while the other four values, together with the counter,
// identify the edition.
statsprovider::CounterMetadata Edition(int64_t mid, std::string status, std::string type,
                                       std::string unit, std::string factor) {
  statsprovider::CounterMetadata m;
  m.Mid = mid;
  m.Status = statsprovider::CounterEditionStatus(std::move(status));
  m.CounterTypeInfo.CounterType = statsprovider::CounterType(std::move(type));
  m.UnitInfo.Unit = statsprovider::Unit(std::move(unit));
  m.UnitFactorInfo.UnitFactor = statsprovider::UnitFactor(std::move(factor));
  return m;
}

class CountersTest : public cachetest::AgentCacheTest {
 protected:
  void SetUp() override {
    AgentCacheTest::SetUp();
    // The insertion order matters: the first host gets id 101, which is P, and the second 102,
    // which is Q.
    for (const char* host : {"h-p", "h-q"}) {
      ASSERT_FALSE(exec(state(), 1,
                        "INSERT INTO provider (type_, id_value, scheme) VALUES ('HOST', ?, '')",
                        {std::string(host)})
                       .err);
    }
    c_.Cid = statsprovider::CID("net.rx");
    c_.Metric = "net.rx";
    // Two levels, hence one schema row and two definition rows in the counts below.
    c_.RsrcIDSchema = {SchemaLevel("@self", "HOST", "", "EQUAL"),
                       SchemaLevel("nic", "NIC", "@self", "EQUAL_ALL")};
    c_.Metadata = {e3_, e4_};
  }
  int Count(const std::string& table) {
    return static_cast<int>(QueryInt(state(), "SELECT COUNT(*) FROM " + table));
  }
  // The order is counters, editions, links, schemas, definitions, so {1, 2, 4, 1, 2} means two
  // editions with four links.
  std::vector<int> Counts() {
    return {Count("counter"), Count("counter_metadata"), Count("provider_x_cntrmeta"),
            Count("rsrc_id_schema"), Count("rsrc_id_def")};
  }
  // Backdates the links so that a later rewrite, which renews the status time, can be told from no
  // write at all.
  void AgeLinks(DbID pid) {
    ASSERT_FALSE(
        exec(state(), -1,
             "UPDATE provider_x_cntrmeta SET ed_status_ts = '2000-01-01 00:00:00' WHERE pid = ?",
             {pid})
            .err);
  }
  int AgedLinks(DbID pid) {
    return static_cast<int>(QueryInt(state(),
                                     "SELECT COUNT(*) FROM provider_x_cntrmeta WHERE pid = ? AND "
                                     "ed_status_ts = '2000-01-01 00:00:00'",
                                     {pid}));
  }
  base::Result<DbID> Upsert(DbID pid, const statsprovider::StatsCounter& c,
                            const UpsertStatsCounterTest& test = {}) {
    return cache_->UpsertStatsCounter(pid, c, test);
  }

  static constexpr DbID P = 101;
  static constexpr DbID Q = 102;
  const statsprovider::CounterMetadata e3_ = Edition(3, "DEFAULT", "DELTA", "BYTE", "KILO");
  const statsprovider::CounterMetadata e4_ = Edition(4, "CURRENT", "RATE", "BYTESPERSECOND", "ONE");
  statsprovider::StatsCounter c_;
};

// Takes one counter through the full transaction, the early return and the link-only write, then
// changes which editions and schema are reported.
TEST_F(CountersTest, TheThreeStagesOfTheUpsert) {
  cachetest::LogCapture logs;
  auto [x, err] = Upsert(P, c_);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(LinesWith(logs.Text(), {"INFO", "Opportunist-path: Input insufficient"}), 1);
  EXPECT_EQ(Counts(), (std::vector<int>{1, 2, 2, 1, 2}));

  AgeLinks(P);
  bool called = false;
  const UpsertStatsCounterTest test = [&](DbID, DbID, std::span<const DbID>) { called = true; };
  // The same report again matches the stored links, so the upsert returns before the hook and both
  // links keep their old time.
  EXPECT_EQ(Upsert(P, c_, test).value, x);
  EXPECT_FALSE(called);
  EXPECT_EQ(AgedLinks(P), 2);
  EXPECT_EQ(Counts(), (std::vector<int>{1, 2, 2, 1, 2}));

  statsprovider::StatsCounter deprecated = c_;
  // Only a status differs, so both edition ids are found but the links are not equal. The hook
  // sees the ids, and the single statement renews both links, including the one whose status did
  // not change.
  deprecated.Metadata[1].Status = statsprovider::CounterEditionStatus("DEPRECATED");
  std::vector<DbID> seen;
  DbID seenCounter = 0;
  const UpsertStatsCounterTest record = [&](DbID pid, DbID cntr, std::span<const DbID> ids) {
    EXPECT_EQ(pid, P);
    seenCounter = cntr;
    seen.assign(ids.begin(), ids.end());
  };
  EXPECT_EQ(Upsert(P, deprecated, record).value, x);
  EXPECT_EQ(seenCounter, x);
  EXPECT_EQ(seen, (std::vector<DbID>{101, 102}));
  EXPECT_EQ(AgedLinks(P), 0);

  // Q has no links yet, but both editions are found through P's, so only the links grow, from two
  // to four.
  EXPECT_EQ(Upsert(Q, c_).value, x);
  EXPECT_EQ(Counts(), (std::vector<int>{1, 2, 4, 1, 2}));

  statsprovider::StatsCounter onlyE3 = c_;
  // P drops the edition with mid 4, but Q still links to it, so just one link goes. Once Q drops
  // it as well, no link names the edition and it is deleted too.
  onlyE3.Metadata = {e3_};
  EXPECT_EQ(Upsert(P, onlyE3).value, x);
  EXPECT_EQ(Counts(), (std::vector<int>{1, 2, 3, 1, 2}));
  EXPECT_EQ(Upsert(Q, onlyE3).value, x);
  EXPECT_EQ(Counts(), (std::vector<int>{1, 1, 2, 1, 2}));

  // No stored edition has mid 5, so the full transaction has to add it next to mid 3.
  statsprovider::StatsCounter withMid5 = onlyE3;
  withMid5.Metadata.push_back(Edition(5, "CURRENT", "RAW", "NUMBER", "ONE"));
  EXPECT_EQ(Upsert(P, withMid5).value, x);
  EXPECT_EQ(Count("counter_metadata"), 2);

  // The schema is part of a counter's identity: the same cid and metric with a third level give a
  // new counter id.
  statsprovider::StatsCounter wider = c_;
  wider.RsrcIDSchema.push_back(SchemaLevel("vm", "VM", "@self", "EQUAL"));
  auto [y, wideErr] = Upsert(P, wider);
  ASSERT_FALSE(wideErr) << wideErr.Text();
  EXPECT_NE(y, x);
}

TEST_F(CountersTest, RefusalsWriteNothing) {
  cachetest::LogCapture logs;
  EXPECT_EQ(Upsert(0, c_).err, sqliteErrBadInput());
  statsprovider::StatsCounter tooMany = c_;
  tooMany.Metadata.clear();
  // Makes 101 editions, which is refused as bad input.
  for (int i = 0; i < 101; ++i) tooMany.Metadata.push_back(Edition(i, "", "RAW", "BYTE", "ONE"));
  EXPECT_EQ(Upsert(P, tooMany).err, sqliteErrBadInput());
  auto [none, err] = Upsert(4242, c_);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(err, sqliteErrRowIDNotPresent());
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "Provider not found", "\"PID\": 4242"}), 1)
      << logs.Text();
  // This report passes the input check and fails at the edition insert, after the schema and
  // counter were written in the same transaction. The zero counts below therefore show that those
  // writes were undone.
  statsprovider::StatsCounter parsec = c_;
  parsec.Cid = statsprovider::CID("len");
  parsec.Metadata = {Edition(1, "", "RAW", "PARSEC", "ONE")};
  EXPECT_TRUE(Upsert(P, parsec).err);
  EXPECT_EQ(LinesWith(logs.Text(), {"ERROR", "upsertCounterMetadata() failed"}), 1);
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(CountersTest, Reads) {
  auto [x, err] = Upsert(P, c_);
  ASSERT_FALSE(err);
  ASSERT_FALSE(Upsert(Q, c_).err);
  for (const char* cmpr : {"<", "<=", "=", "<>", ">=", ">", ""}) {
    EXPECT_FALSE(cache_->SelectCounterMetadata(false, 0, 0, 0, cmpr, "CURRENT").err) << cmpr;
  }
  for (const char* cmpr : {"==", "LIKE", "!="}) {
    EXPECT_EQ(cache_->SelectCounterMetadata(false, 0, 0, 0, cmpr, "CURRENT").err,
              sqliteErrBadInput());
  }
  // P is linked to both editions, but only the one with mid 4 has the status CURRENT.
  auto [current, curErr] = cache_->SelectCounterMetadata(true, P, x, 0, "=", "CURRENT");
  ASSERT_FALSE(curErr);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0].MID, 4);
  EXPECT_EQ(current[0].Units, statsprovider::Unit("BYTESPERSECOND"));

  // No link can have a status time an hour ahead, so the time filter must leave nothing.
  const int64_t hourAhead = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() +
                            3600;
  EXPECT_TRUE(cache_->SelectCounters(false, 0, "", hourAhead).value.empty());
  // One counter linked by two providers gives two rows per provider and counter, and one row per
  // counter.
  EXPECT_EQ(cache_->SelectCounters(true, 0, "", 0).value.size(), 2u);
  EXPECT_EQ(cache_->SelectCounters(false, 0, "net.rx", 0).value.size(), 1u);

  struct metricCase {
    const char* pattern;
    size_t editions;
  };
  // A star may stand at either end or both. Without one, "rx" has to equal the whole metric and
  // finds nothing, while a star in the middle is refused with a debug line and also gives an empty
  // result.
  for (const metricCase& m :
       {metricCase{"*rx", 2}, {"net*", 2}, {"*et.r*", 2}, {"rx", 0}, {"n*t", 0}}) {
    cachetest::LogCapture logs;
    auto [found, findErr] = cache_->SelectCidMids("", m.pattern, {});
    EXPECT_FALSE(findErr) << m.pattern;
    EXPECT_EQ(found.size(), m.editions) << m.pattern;
    if (std::string(m.pattern) == "n*t") {
      EXPECT_EQ(LinesWith(logs.Text(), {"DEBUG", "invalid-bad metric param"}), 1);
    }
  }
  // Both types occur in the schema, so both editions pass; VM does not occur, so nothing does.
  EXPECT_EQ(cache_->SelectCidMids("net.rx", "", {"HOST", "NIC"}).value.size(), 2u);
  EXPECT_TRUE(cache_->SelectCidMids("", "", {"VM"}).value.empty());
  EXPECT_EQ(cache_->GetCidMidById(101).value, (dbs::CidMid{statsprovider::CID("net.rx"), 3}));
  EXPECT_TRUE(IsSqlNoRows(cache_->GetCidMidById(999).err));
  EXPECT_EQ(cache_->GetAllMetrics().value, std::vector<std::string>{"net.rx"});

  auto [summaries, sumErr] = cache_->GetExpandedCounterMetadataSummarys(P);
  ASSERT_FALSE(sumErr) << sumErr.Text();
  ASSERT_EQ(summaries.size(), 1u);
  const auto& list = summaries[statsprovider::CID("net.rx")];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].CidMid.MID, 3);
  EXPECT_EQ(list[1].CidMid.MID, 4);
  const std::map<pcommon::RsrcType, std::string> typeMap = {{"HOST", "@self"}, {"NIC", "nic"}};
  EXPECT_EQ(list[0].TypeMap, typeMap);
  EXPECT_EQ(list[1].TypeMap, typeMap);
  EXPECT_EQ(cache_->GetExpandedCounterMetadataSummarys(0).err, sqliteErrBadInput());

  EXPECT_EQ(cache_->UpdateEditionStatus(P, 999, "CURRENT"), sqliteErrRowIDNotPresent());
  EXPECT_FALSE(cache_->UpdateEditionStatus(P, 101, "REMOVED"));
  EXPECT_EQ(cache_->UpdateEditionStatus(0, 101, "REMOVED"), sqliteErrBadInput());
}

TEST_F(CountersTest, TheCleanUp) {
  auto [x, err] = Upsert(P, c_);
  ASSERT_FALSE(err);
  ASSERT_FALSE(cache_->DeleteCounter(P, 0));
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0, 0, 0}));

  ASSERT_FALSE(Upsert(Q, c_).err);
  // Adds a third edition that no link names. Deleting for P, which has no links here, still
  // removes this edition, while Q's two editions and links stay: the counts return to two and two.
  ASSERT_FALSE(
      exec(state(), 1,
           "INSERT INTO counter_metadata (counter, mid, s_type, units, scale) SELECT id, 9, "
           "'RAW', 'BYTE', 'ONE' FROM counter",
           {})
          .err);
  ASSERT_FALSE(cache_->DeleteCounter(P, 12345));
  EXPECT_EQ(Counts(), (std::vector<int>{1, 2, 2, 1, 2}));

  // With no links left, the clean-up runs down the whole chain: editions, then the counter, its
  // schema and the definitions.
  ASSERT_FALSE(exec(state(), -1, "DELETE FROM provider_x_cntrmeta", {}).err);
  ASSERT_FALSE(cache_->DeleteCounter(P, 12345));
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0, 0, 0}));

  ASSERT_FALSE(Upsert(P, c_).err);
  cachetest::LogCapture logs;
  const std::vector<DbID> missing = {4040};
  // One id is passed but no link matches it, so the first step reports an unexpected row count and
  // the later steps do not run, even with isForceCM set.
  base::Error stepOne = deletePxCrowsAndGhosts(state(), P, missing, true);
  EXPECT_TRUE(isSqliteErrorErr(stepOne, "sql.Result.RowsAffected() unexpected"));
  EXPECT_EQ(LinesWith(logs.Text(), {"WARN", "delete(PxC-rows)", "\"expected\": 1"}), 1)
      << logs.Text();
  EXPECT_EQ(LinesWith(logs.Text(), {"delete(CM-rows)"}), 0);

  ASSERT_FALSE(Upsert(P,
                      [&] {
                        statsprovider::StatsCounter other = c_;
                        other.Cid = statsprovider::CID("net.tx");
                        other.Metric = "net.tx";
                        return other;
                      }())
                   .err);
  // The two counters share a schema and hold four editions between them; the value returned is the
  // number of counters.
  EXPECT_EQ(cache_->DeleteAllCounters().value, 2);
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace peldor::cache
