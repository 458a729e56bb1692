// Provider rows against the test PostgreSQL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

// Leaves Id at its default for InsertProvider to fill. The scheme defaults to a non-empty one, so
// tests about an empty scheme must pass "" themselves.
Provider NewProvider(std::string type, std::string idValue, std::string scheme = "moid") {
  Provider p;
  p.RsrcId = {pcommon::RsrcType(std::move(type)), std::move(idValue), std::move(scheme)};
  p.SourceDirectory = "inventory";
  p.Metadata = R"({"version":"8.0"})";
  return p;
}

// host-2 is stored before host-1, so the expected list order can come only from the sorting and
// not from the order of insertion.
TEST_F(SttdbPg, InsertAndReadProviders) {
  Provider host = NewProvider("HOST", "host-2");
  ASSERT_FALSE(sttdb_->InsertProvider(host));
  EXPECT_GT(host.Id, 0);
  Provider host1 = NewProvider("HOST", "host-1");
  ASSERT_FALSE(sttdb_->InsertProvider(host1));
  // An empty scheme is a legal value for a stored provider.
  Provider peer = NewProvider("PELDOR", "peer", "");
  ASSERT_FALSE(sttdb_->InsertProvider(peer));

  auto [all, err] = sttdb_->GetProviders();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].RsrcId.IdValue, "host-1");  // by type, scheme, id value
  EXPECT_EQ(all[1].RsrcId.IdValue, "host-2");
  EXPECT_EQ(all[2].RsrcId.RsrcType.str(), "PELDOR");

  auto [byId, ierr] = sttdb_->GetProviderById(host.Id);
  ASSERT_FALSE(ierr) << ierr.Text();
  ASSERT_TRUE(byId.has_value());
  EXPECT_EQ(byId->Id, host.Id);
  EXPECT_EQ(byId->RsrcId, host.RsrcId);
  EXPECT_EQ(byId->SourceDirectory, "inventory");
  EXPECT_EQ(byId->Metadata, R"({"version":"8.0"})");
  // The insert names neither the tracking number nor the two timestamps; these values show that
  // the table's own defaults reach the record.
  EXPECT_EQ(byId->TrackingSn, 0);
  EXPECT_NE(byId->MetadataAt, base::Time{});
  EXPECT_NE(byId->TrackingSnAt, base::Time{});

  // The lookup by resource id uses the provider inserted second, so a query that ignored its
  // conditions could not pass by returning the first row.
  auto [byRid, rerr] = sttdb_->GetProvider(&host1.RsrcId);
  ASSERT_FALSE(rerr) << rerr.Text();
  ASSERT_TRUE(byRid.has_value());
  EXPECT_EQ(byRid->Id, host1.Id);
}

// A list query without rows succeeds with an empty vector, unlike the single-row reads, where no
// row is an error.
TEST_F(SttdbPg, EmptyProviderTableGivesAnEmptyList) {
  auto [all, err] = sttdb_->GetProviders();
  EXPECT_FALSE(err);
  EXPECT_TRUE(all.empty());
}

// Type, id value and scheme together are unique. The second insert fails in the database with
// SQLSTATE 23505, PostgreSQL's unique violation, and the record's id ends as 0.
TEST_F(SttdbPg, InsertingAStoredProviderAgainFails) {
  Provider p = NewProvider("HOST", "host-1");
  ASSERT_FALSE(sttdb_->InsertProvider(p));
  Provider again = NewProvider("HOST", "host-1");
  base::Error err = sttdb_->InsertProvider(again);
  ASSERT_TRUE(err);
  EXPECT_EQ(Code(err), kCodeCouldNotExecQuery);
  EXPECT_EQ(SqlState(err), "23505");
  EXPECT_EQ(again.Id, 0);
}

// The empty scheme is compared like a value and is no wildcard: the row with "moid" is not found
// by it. The second insert also shows that type and id value may repeat as long as the scheme
// differs.
TEST_F(SttdbPg, AnEmptySchemeFindsOnlyAnEmptyScheme) {
  Provider withScheme = NewProvider("HOST", "host-1", "moid");
  ASSERT_FALSE(sttdb_->InsertProvider(withScheme));
  const pcommon::RsrcId noScheme{"HOST", "host-1", ""};
  auto [p, err] = sttdb_->GetProvider(&noScheme);
  EXPECT_FALSE(p.has_value());
  EXPECT_TRUE(IsSqlNoRows(err)) << err.Text();

  Provider without = NewProvider("HOST", "host-1", "");
  ASSERT_FALSE(sttdb_->InsertProvider(without));
  auto [found, ferr] = sttdb_->GetProvider(&noScheme);
  ASSERT_FALSE(ferr);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Id, without.Id);
}

TEST_F(SttdbPg, ProviderReadsRefuseBadInputWithoutAStatement) {
  // On a closed handle any statement would fail with "database is closed"; bad input is refused
  // before that.
  ASSERT_FALSE(sttdb_->CloseSttDB());
  const pcommon::RsrcId noIdValue{"HOST", "", "moid"};
  const pcommon::RsrcId noType{"", "host-1", "moid"};
  for (const pcommon::RsrcId* id :
       {&noIdValue, &noType, static_cast<const pcommon::RsrcId*>(nullptr)}) {
    auto [p, err] = sttdb_->GetProvider(id);
    EXPECT_FALSE(p.has_value());
    EXPECT_EQ(Code(err), kCodeBadInput);
  }
  // The updates refuse row id 0 as bad input, whereas the read by id 0 below gives no provider and
  // no error.
  EXPECT_EQ(Code(sttdb_->UpdateProviderTrackingSn(0, 5)), kCodeBadInput);
  EXPECT_EQ(Code(sttdb_->UpdateProviderMetadata(0, "{}")), kCodeBadInput);
  auto [p, err] = sttdb_->GetProviderById(0);
  EXPECT_FALSE(p.has_value());
  EXPECT_FALSE(err);
  const std::vector<DbID> zero = {0};
  EXPECT_EQ(Code(sttdb_->DeleteProviders(zero).err), kCodeBadInput);
  // An empty id list is bad input too, not a deletion of nothing that succeeds.
  EXPECT_EQ(Code(sttdb_->DeleteProviders({}).err), kCodeBadInput);
}

// The id is well-formed but not stored, so the statements do run. The read reports no rows, while
// the updates turn their row count of 0 into the row-id error.
TEST_F(SttdbPg, AnUnknownRowId) {
  auto [p, err] = sttdb_->GetProviderById(424242);
  EXPECT_FALSE(p.has_value());
  EXPECT_TRUE(IsSqlNoRows(err)) << err.Text();
  EXPECT_EQ(Code(sttdb_->UpdateProviderTrackingSn(424242, 5)),
            "Row ID not found in the table or result-set");
  EXPECT_EQ(Code(sttdb_->UpdateProviderMetadata(424242, "{}")),
            "Row ID not found in the table or result-set");
}

// Each update must leave the other columns alone: the tracking number survives the later metadata
// update, and the source directory keeps its inserted value.
TEST_F(SttdbPg, SingleColumnUpdates) {
  Provider p = NewProvider("HOST", "host-1");
  ASSERT_FALSE(sttdb_->InsertProvider(p));
  ASSERT_FALSE(sttdb_->UpdateProviderTrackingSn(p.Id, 77));
  ASSERT_FALSE(sttdb_->UpdateProviderMetadata(p.Id, R"({"version":"9.0"})"));
  auto [got, err] = sttdb_->GetProviderById(p.Id);
  ASSERT_FALSE(err);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->TrackingSn, 77);
  EXPECT_EQ(got->Metadata, R"({"version":"9.0"})");
  EXPECT_EQ(got->SourceDirectory, "inventory");
}

// Builds the chain definition, schema, counter, edition by hand and ties its end to the provider,
// so that deleting the provider leaves the whole chain without a user.
TEST_F(SttdbPg, DeletingProvidersReportsMissingIdsAndSweeps) {
  Provider p = NewProvider("HOST", "host-1");
  ASSERT_FALSE(sttdb_->InsertProvider(p));
  // A counter whose only edition is linked to this provider alone.
  const int64_t def = InsertId(*plain_,
                               "INSERT INTO rsrc_id_def (key_,type_,query_ops,parent) VALUES "
                               "('@self','HOST','EQUAL','') RETURNING id");
  const int64_t rids =
      InsertId(*plain_, "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES ($1) RETURNING id",
               {std::vector<int64_t>{def}});
  const int64_t cntr = InsertId(
      *plain_, "INSERT INTO counter (cid,rids,metric) VALUES ('cpu',$1,'cpu') RETURNING id",
      {rids});
  const int64_t meta = InsertId(*plain_,
                                "INSERT INTO counter_metadata (counter,mid,s_type,units,scale) "
                                "VALUES ($1,1,'RATE','PERCENT','ONE') RETURNING id",
                                {cntr});
  // This link is the one thing that keeps the edition in use; it disappears with the provider row.
  ASSERT_FALSE(plain_
                   ->exec(1,
                          "INSERT INTO provider_x_cntrmeta (pid,counter_metadata) VALUES ($1,$2)",
                          {p.Id, meta})
                   .err);

  // The telemetry value is compared as a difference, so the test does not depend on what was
  // counted before.
  const int64_t metasBefore = sttdb_->tele().ghostMetas.load();
  // The second id is not stored. Expected are a count of 1, an error for the missing row, and a
  // sweep that runs despite this error.
  const std::vector<DbID> ids = {p.Id, p.Id + 1000};
  auto [n, err] = sttdb_->DeleteProviders(ids);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Code(err), "Row ID not found in the table or result-set");
  EXPECT_EQ(Count(*plain_, "provider"), 0);
  // The sweep ran: the edition, its counter, schema and definition fell free and are gone.
  EXPECT_EQ(sttdb_->tele().ghostMetas.load() - metasBefore, 1);
  // Finding these tables empty shows that the sweep followed the chain to its end and did not stop
  // at the edition.
  for (const char* table : {"counter_metadata", "counter", "rsrc_id_schema", "rsrc_id_def"}) {
    EXPECT_EQ(Count(*plain_, table), 0) << table;
  }
}

// The definition inserted here is linked to no provider, so no cascade from the provider rows can
// remove it. Its absence afterwards shows that the counter data is deleted as well.
TEST_F(SttdbPg, DeleteAllProvidersEmptiesTheCatalogueToo) {
  Provider a = NewProvider("HOST", "host-1");
  Provider b = NewProvider("HOST", "host-2");
  ASSERT_FALSE(sttdb_->InsertProvider(a));
  ASSERT_FALSE(sttdb_->InsertProvider(b));
  InsertId(*plain_,
           "INSERT INTO rsrc_id_def (key_,type_,query_ops,parent) VALUES "
           "('@self','HOST','EQUAL','') RETURNING id");
  // The returned 2 counts the providers alone, not the definition that went with them.
  auto [n, err] = sttdb_->DeleteAllProviders();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Count(*plain_, "provider"), 0);
  EXPECT_EQ(Count(*plain_, "rsrc_id_def"), 0);
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
