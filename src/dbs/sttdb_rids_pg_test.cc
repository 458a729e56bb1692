// Resource-id schemas against the test PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_catalogue_test_util.h"
#include "dbs/sttdb_rids.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

// Def takes key, type, parent and query options in that order. Left out, the last two become an
// empty parent and EQUAL, which the read-back test below checks on kB.
const statsprovider::ResourceIDDef kA = Def("vm", "VM", "@self", "EQUAL_ALL");
const statsprovider::ResourceIDDef kB = Def("@self", "HOST");

TEST_F(SttdbPg, UpsertRidsIgnoresTheOrderOfDefinitions) {
  auto [ab, err1] = upsertRids(*plain_, {kA, kB});
  ASSERT_FALSE(err1) << err1.Text();
  EXPECT_GT(ab, 0);
  auto [ba, err2] = upsertRids(*plain_, {kB, kA});
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(ba, ab);
  auto [again, err3] = upsertRids(*plain_, {kA, kB});
  ASSERT_FALSE(err3);
  EXPECT_EQ(again, ab);
  // Three upserts leave one schema row and two definition rows, so a repeated store reuses the
  // rows it finds.
  EXPECT_EQ(Count(*plain_, "rsrc_id_schema"), 1);
  EXPECT_EQ(Count(*plain_, "rsrc_id_def"), 2);

  for (const auto& defs : {std::vector{kA, kB}, std::vector{kB, kA}}) {
    auto [id, err] = getRidsId(*plain_, defs);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(id, ab);
  }
}

TEST_F(SttdbPg, GetRidsIdFindsOnlyTheExactSet) {
  ASSERT_FALSE(upsertRids(*plain_, {kA, kB}).err);
  // The first two cases miss on length: the stored array has 2 ids, the lists ask for 1 and 3. For
  // the superset the inner select still finds both stored ids, so only the length test rejects it.
  // The last case passes the length test with 2, but its EQUAL definition is not stored, so the
  // inner array holds kA's id alone and differs.
  const std::vector<std::vector<statsprovider::ResourceIDDef>> misses = {
      {kA},                            // a proper subset
      {kA, kB, Def("nic", "NIC")},     // a superset
      {kA, Def("vm", "VM", "@self")},  // one definition not stored
  };
  for (const auto& defs : misses) {
    auto [id, err] = getRidsId(*plain_, defs);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(IsSqlNoRows(err)) << err.Text();
    const DbpqError* e = err.As<DbpqError>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, kCodeCouldNotExecQuery);
    EXPECT_TRUE(isSqlErrNoRows(e->err));
  }
}

TEST_F(SttdbPg, AListHoldingADefinitionTwiceFailsAndStoresNothing) {
  auto [id, err] = upsertRids(*plain_, {kA, kB, kA});
  EXPECT_EQ(id, 0);
  ASSERT_TRUE(err);
  // 21000 is PostgreSQL's cardinality violation. It fails the definitions statement as a whole, so
  // kB is not stored either, although no transaction surrounds the call.
  EXPECT_EQ(SqlState(err), "21000") << err.Text();
  EXPECT_EQ(Count(*plain_, "rsrc_id_def"), 0);
  EXPECT_EQ(Count(*plain_, "rsrc_id_schema"), 0);
}

TEST_F(SttdbPg, EmptyListsAndTheZeroIdAreBadInput) {
  const DbpqError* e = upsertRids(*plain_, {}).err.As<DbpqError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, kCodeBadInput);
  e = getRidsId(*plain_, {}).err.As<DbpqError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, kCodeBadInput);
  auto [defs, err] = sttdb_->GetRidsById(0);
  EXPECT_TRUE(defs.empty());
  EXPECT_EQ(err.Text(), "DbpqError: Error: Bad input: ");
}

TEST_F(SttdbPg, GetRidsByIdReadsTheStoredDefinitions) {
  auto [id, err] = upsertRids(*plain_, {kA, kB});
  ASSERT_FALSE(err);
  auto [defs, rerr] = sttdb_->GetRidsById(id);
  ASSERT_FALSE(rerr) << rerr.Text();
  ASSERT_EQ(defs.size(), 2u);
  // The test relies on no row order. '@' sorts before 'v', so kB comes first and kA second.
  std::sort(defs.begin(), defs.end(),
            [](const RsrcIdDef& x, const RsrcIdDef& y) { return x.Key < y.Key; });
  EXPECT_EQ(defs[0].Key, "@self");
  EXPECT_EQ(defs[0].RsrcType.str(), "HOST");
  EXPECT_EQ(defs[0].QueryOps, "EQUAL");
  EXPECT_EQ(defs[0].Parent, "");
  EXPECT_EQ(defs[1].Key, "vm");
  EXPECT_EQ(defs[1].RsrcType.str(), "VM");
  EXPECT_EQ(defs[1].QueryOps, "EQUAL_ALL");
  EXPECT_EQ(defs[1].Parent, "@self");
  EXPECT_GT(defs[0].Id, 0);

  // An empty parent is stored as the empty text, not as NULL.
  EXPECT_EQ(InsertId(*plain_, "SELECT COUNT(*) FROM rsrc_id_def WHERE parent=''"), 1);

  // An unknown id gives an empty list without an error, whereas id 0 is refused as bad input.
  auto [unknown, uerr] = sttdb_->GetRidsById(id + 1000);
  EXPECT_FALSE(uerr);
  EXPECT_TRUE(unknown.empty());
}

TEST_F(SttdbPg, UpsertRidsRunsInsideATransaction) {
  auto [tx, berr] = beginTx(*plain_);
  ASSERT_FALSE(berr);
  auto [id, err] = upsertRids(*tx, {kA});
  ASSERT_FALSE(err);
  // The lookup must use the same transaction, since its rows are not committed and are invisible
  // through plain_.
  auto [found, ferr] = getRidsId(*tx, {kA});
  ASSERT_FALSE(ferr);
  EXPECT_EQ(found, id);
  ASSERT_FALSE(tx->rollback());
  EXPECT_EQ(Count(*plain_, "rsrc_id_schema"), 0);
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
