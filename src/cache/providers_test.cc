/*
 * Tests how the cache stores, reads and deletes provider rows and their per-query summaries in the
 * state database. Each test starts from the fixture's cache, inserts providers built by one
 * helper, then checks both the returned error and the stored result. Bad input, a missing row and
 * a constraint conflict are told apart by their error values. Where the public calls cannot show
 * or produce a state, the tests run SQL on the state database directly, to count leftover rows or
 * to plant an unreadable one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "cache/cache_test_util.h"
#include "cache/sqlite_error.h"

namespace peldor::cache {
namespace {

using cachetest::QueryInt;
using dbs::DbID;

class ProvidersTest : public cachetest::AgentCacheTest {
 protected:
  // Builds a record with type "HOST" and leaves the row id unset, so that a successful insert can
  // be seen to fill it in. The default metadata "{}" is valid, which lets tests that are not about
  // metadata ignore it.
  dbs::Provider Host(std::string id, std::string scheme = "", std::string metadata = "{}") {
    dbs::Provider p;
    p.RsrcId = {"HOST", std::move(id), std::move(scheme)};
    p.Metadata = std::move(metadata);
    return p;
  }
};

TEST_F(ProvidersTest, MetadataMustBeAnObjectOrNull) {
  // An array, a number, an empty string and an object followed by extra text are all refused. The
  // id is preset to 55 to show that a refused insert leaves the caller's record untouched.
  for (const char* bad : {"[]", "7", "", "{\"a\":1} x"}) {
    dbs::Provider p = Host("h", "", bad);
    p.Id = 55;
    EXPECT_EQ(cache_->InsertProvider(p), sqliteErrBadInput()) << bad;
    EXPECT_EQ(p.Id, 55) << bad;
  }
  dbs::Provider obj = Host("h1", "", "{\"a\":1}");
  ASSERT_FALSE(cache_->InsertProvider(obj));
  // The provider id sequence is seeded with 100, so the first row gets 101.
  EXPECT_EQ(obj.Id, 101);
  dbs::Provider null = Host("h2", "", "null");
  ASSERT_FALSE(cache_->InsertProvider(null));
  // Type, id and scheme form the unique key. Other metadata does not make it another provider, so
  // this insert conflicts with h1 and the record's id stays 0.
  dbs::Provider again = Host("h1", "", "{}");
  base::Error err = cache_->InsertProvider(again);
  EXPECT_EQ(sqliteCode(err), kSqliteConstraintUnique) << err.Text();
  EXPECT_EQ(again.Id, 0);

  // Id 0 counts as bad input, while a plausible id without a row, such as 999, gives a separate
  // error.
  EXPECT_EQ(cache_->UpdateProviderMetadata(0, "{}"), sqliteErrBadInput());
  EXPECT_EQ(cache_->UpdateProviderMetadata(obj.Id, "[1]"), sqliteErrBadInput());
  EXPECT_EQ(cache_->UpdateProviderTrackingSn(999, 9), sqliteErrRowIDNotPresent());
  auto [fresh, freshErr] = cache_->GetProviderById(obj.Id);
  ASSERT_FALSE(freshErr);
  // The tracking time column defaults to 0, which reads back as the zero time. Only an update of
  // the tracking number sets it, through a trigger in the state schema, so it differs from zero
  // after the next call.
  EXPECT_EQ(fresh->TrackingSnAt, base::Time{});
  ASSERT_FALSE(cache_->UpdateProviderTrackingSn(obj.Id, 9));
  auto [tracked, err2] = cache_->GetProviderById(obj.Id);
  ASSERT_FALSE(err2);
  EXPECT_EQ(tracked->TrackingSn, 9);
  EXPECT_NE(tracked->TrackingSnAt, base::Time{});
  // Neither the refused "[1]" nor the tracking update changed the metadata written at insertion.
  EXPECT_EQ(tracked->Metadata, "{\"a\":1}");
}

TEST_F(ProvidersTest, ReadsByResourceIdAndRowId) {
  dbs::Provider p = Host("h", "uuid");
  ASSERT_FALSE(cache_->InsertProvider(p));
  // An empty scheme is a value of its own and not a wildcard: the row stored under "uuid" is not
  // found without it.
  const pcommon::RsrcId noScheme{"HOST", "h", ""};
  EXPECT_TRUE(IsSqlNoRows(cache_->GetProvider(&noScheme).err));
  const pcommon::RsrcId withScheme{"HOST", "h", "uuid"};
  EXPECT_EQ(cache_->GetProvider(&withScheme).value->Id, p.Id);
  EXPECT_EQ(cache_->GetProvider(nullptr).err, sqliteErrBadInput());
  // Id 0 means "no provider" here and gives an empty result without an error, whereas 999 gives
  // the no-rows error. Callers have to handle both forms of absence.
  auto [none, err] = cache_->GetProviderById(0);
  EXPECT_FALSE(err);
  EXPECT_FALSE(none);
  EXPECT_TRUE(IsSqlNoRows(cache_->GetProviderById(999).err));
  EXPECT_EQ(cache_->GetProviders().value.size(), 1u);
}

// Gives one provider a counter with metadata and a query summary, then deletes it and expects the
// tables behind them to be empty. Foreign key cascades from the provider reach only its summaries
// and its links to counter metadata. The metadata, counters, schemas and definitions need deletes
// of their own.
TEST_F(ProvidersTest, DeletesSweepWhatOnlyTheyUsed) {
  dbs::Provider p = Host("p");
  ASSERT_FALSE(cache_->InsertProvider(p));
  statsprovider::StatsCounter c;
  c.Cid = statsprovider::CID("cpu");
  c.Metric = "cpu";
  c.AddRootRsrcIdDef("@self", "HOST");
  statsprovider::CounterMetadata m;
  m.Mid = 1;
  m.CounterTypeInfo.CounterType = "RATE";
  m.UnitInfo.Unit = "PERCENT";
  m.UnitFactorInfo.UnitFactor = "ONE";
  c.Metadata = {m};
  ASSERT_FALSE(cache_->UpsertStatsCounter(p.Id, c, {}).err);
  // The id list is set to an empty vector on purpose, because a summary whose list is not set at
  // all is refused.
  dbs::PrvdrQrySmry s{
      .ProviderId = p.Id, .QueryId = "q", .IntervalSecs = 20, .AcqSpecIds = std::vector<int64_t>{}};
  ASSERT_FALSE(cache_->UpsertPrvdrQsmry(&s).err);

  // A missing id does not undo the rest: the existing provider is deleted and counted, and the
  // error for 999 comes back beside the count of 1.
  const std::vector<DbID> ids = {p.Id, 999};
  auto [deleted, err] = cache_->DeleteProviders(ids);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(err, sqliteErrRowIDNotPresent());
  for (const char* table : {"provider_query_summary", "provider_x_cntrmeta", "counter_metadata",
                            "counter", "rsrc_id_schema", "rsrc_id_def"}) {
    // A table name cannot be bound as an SQL parameter, so it is joined into the text.
    EXPECT_EQ(QueryInt(*cache_->stateDB(), std::string("SELECT COUNT(*) FROM ") + table), 0)
        << table;
  }
  EXPECT_EQ(cache_->DeleteProviders({}).err, sqliteErrBadInput());
  const std::vector<DbID> zero = {0};
  EXPECT_EQ(cache_->DeleteProviders(zero).err, sqliteErrBadInput());
  dbs::Provider a = Host("a");
  dbs::Provider b = Host("b");
  ASSERT_FALSE(cache_->InsertProvider(a));
  ASSERT_FALSE(cache_->InsertProvider(b));
  EXPECT_EQ(cache_->DeleteAllProviders().value, 2);
}

// Shows that provider and query id together identify a summary, so a second upsert replaces the
// values and keeps the row id. It then covers refused records and the wildcards that select and
// delete accept.
TEST_F(ProvidersTest, SummariesUpsertByProviderAndQuery) {
  dbs::Provider p = Host("p");
  ASSERT_FALSE(cache_->InsertProvider(p));
  dbs::PrvdrQrySmry first{.ProviderId = p.Id,
                          .QueryId = "qA",
                          .IntervalSecs = 20,
                          .Hash = {1, 2, 3, 4},
                          .AcqSpecIds = std::vector<int64_t>{7, 8}};
  auto [id1, err1] = cache_->UpsertPrvdrQsmry(&first);
  ASSERT_FALSE(err1) << err1.Text();
  dbs::PrvdrQrySmry second{.ProviderId = p.Id,
                           .QueryId = "qA",
                           .IntervalSecs = 40,
                           .Hash = {1, 2, 3, 4},
                           .AcqSpecIds = std::vector<int64_t>{}};
  auto [id2, err2] = cache_->UpsertPrvdrQsmry(&second);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(id1, id2);
  auto [rows, err] = cache_->SelectPrvdrQsmry(p.Id, "qA");
  ASSERT_FALSE(err);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].IntervalSecs, 40);
  EXPECT_EQ(rows[0].Hash, (dbs::Bytes{1, 2, 3, 4}));
  // An empty list must survive storage as a list that is set and empty, distinct from one that is
  // not set.
  ASSERT_TRUE(rows[0].AcqSpecIds);
  EXPECT_TRUE(rows[0].AcqSpecIds->empty());
  // Provider id 0 works as a wildcard when selecting, although the same value is refused in an
  // upsert.
  EXPECT_EQ(cache_->SelectPrvdrQsmry(0, "qA").value.size(), 1u);

  dbs::PrvdrQrySmry absent{.ProviderId = p.Id, .QueryId = "qB", .IntervalSecs = 20};
  // This copies the record after its upsert. The record was accepted once, but in the state that
  // call left it in, it is refused.
  dbs::PrvdrQrySmry withId = second;
  dbs::PrvdrQrySmry noPid{
      .ProviderId = 0, .QueryId = "q", .IntervalSecs = 20, .AcqSpecIds = std::vector<int64_t>{}};
  dbs::PrvdrQrySmry noQid{
      .ProviderId = p.Id, .IntervalSecs = 20, .AcqSpecIds = std::vector<int64_t>{}};
  dbs::PrvdrQrySmry noInterval{
      .ProviderId = p.Id, .QueryId = "q", .AcqSpecIds = std::vector<int64_t>{}};
  // The other four each lack one required value: the id list, the provider, the query id or the
  // interval.
  for (dbs::PrvdrQrySmry* bad : {&absent, &withId, &noPid, &noQid, &noInterval}) {
    EXPECT_EQ(cache_->UpsertPrvdrQsmry(bad).err, sqliteErrBadInput());
  }
  // Direct SQL plants a row whose id list "5,x" is not numeric. The column is plain text, so the
  // database accepts it and the failure appears only when the row is read.
  ASSERT_FALSE(exec(*cache_->stateDB(), 1,
                    "INSERT INTO provider_query_summary (provider_id, query_id, interval_millis, "
                    "hash, acqSpecIDs) VALUES (?, 'qX', 1000, x'00', '5,x')",
                    {p.Id})
                   .err);
  // With 0 and "" both filters are open, so the select meets the planted row and fails. The delete
  // with the same filters still succeeds and removes that row too.
  EXPECT_TRUE(cache_->SelectPrvdrQsmry(0, "").err);
  ASSERT_FALSE(cache_->DeletePrvdrQsmry(0, ""));
  EXPECT_TRUE(cache_->SelectPrvdrQsmry(0, "").value.empty());
}

}  // namespace
}  // namespace peldor::cache
