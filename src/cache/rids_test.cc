/*
 * Checks that resource-id schemas are stored once per set of definitions, found again only by that
 * exact set, and cleaned up when nothing lists their definitions. Most tests write through a
 * helper that wraps the upsert in a transaction, then compare the result with row counts read by
 * SQL. The last test turns to resource addresses in the time-series database, which have a sorted
 * key of their own and are removed by end time. Expected ids rely on a fresh database, where
 * generated ids begin at 101.
 */
#include "cache/rids.h"

#include <gtest/gtest.h>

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

using cachetest::QueryInt;
using dbs::DbID;

class RidsTest : public cachetest::AgentCacheTest {
 protected:
  // Runs the upsert in its own transaction. The lambda sets both value and error, then the
  // transaction's own result overwrites the error, so a failure outside the lambda is reported as
  // well.
  base::Result<DbID> Upsert(const std::vector<statsprovider::ResourceIDDef>& defs) {
    base::Result<DbID> out;
    out.err = xactFunc(state(), [&](CacheTx& tx) {
      out = upsertRids(tx, defs);
      return out.err;
    });
    return out;
  }

  // The three definitions differ in key and type. Inserted in the order a_, b_, c_ into an empty
  // database, they get the ids 101, 102 and 103.
  const statsprovider::ResourceIDDef a_ = SchemaLevel("@self", "HOST");
  const statsprovider::ResourceIDDef b_ = SchemaLevel("nic", "NIC", "@self", "EQUAL_ALL");
  const statsprovider::ResourceIDDef c_ = SchemaLevel("vm", "VM", "@self");
};

TEST_F(RidsTest, OneSchemaRowWhateverTheOrder) {
  auto [s1, err1] = Upsert({a_, b_, c_});
  ASSERT_FALSE(err1) << err1.Text();
  // This order resolves to the ids 103, 101, 102. Sorting turns them into the same text as before,
  // so the first schema row is found and no second one is added.
  auto [s2, err2] = Upsert({c_, a_, b_});
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(QueryInt(state(), "SELECT COUNT(*) FROM rsrc_id_schema"), 1);
  std::string list;
  ASSERT_FALSE(queryRow(state(), [&](const Scanner& row) { return row.Scan(&list); },
                        "SELECT rsrc_id_defs FROM rsrc_id_schema", {}));
  EXPECT_EQ(list, "101,102,103");

  auto [defs, err] = cache_->GetRidsById(s1);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].Id, 101);
  EXPECT_EQ(defs[1].Key, "nic");
  EXPECT_EQ(defs[1].QueryOps, "EQUAL_ALL");
  EXPECT_EQ(defs[2].RsrcType, pcommon::RsrcType("VM"));
  // Neither an id of 0 nor one without a row is an error; both simply give no definitions.
  for (DbID unknown : {DbID{0}, DbID{999}}) {
    auto [none, noneErr] = cache_->GetRidsById(unknown);
    EXPECT_FALSE(noneErr);
    EXPECT_TRUE(none.empty());
  }
}

TEST_F(RidsTest, QueryOptionsTellDefinitionsApartAndAreChecked) {
  // The query option is part of the unique key, so the same key, type and parent give two rows.
  ASSERT_FALSE(Upsert({SchemaLevel("k", "T", "", "EQUAL")}).err);
  ASSERT_FALSE(Upsert({SchemaLevel("k", "T", "", "EQUAL_ALL")}).err);
  EXPECT_EQ(QueryInt(state(), "SELECT COUNT(*) FROM rsrc_id_def"), 2);
  // The first definition is valid and is inserted before "ANY" breaks the column's check. The
  // counts staying at 2 show that the transaction took "j" back as well.
  auto [id, err] = Upsert({SchemaLevel("j", "T"), SchemaLevel("k", "T", "", "ANY")});
  EXPECT_EQ(sqliteCode(err), SQLITE_CONSTRAINT_CHECK) << err.Text();
  EXPECT_EQ(QueryInt(state(), "SELECT COUNT(*) FROM rsrc_id_def"), 2);
  EXPECT_EQ(QueryInt(state(), "SELECT COUNT(*) FROM rsrc_id_schema"), 2);
  EXPECT_EQ(Upsert({}).err, sqliteErrBadInput());
  EXPECT_EQ(getRidsId(state(), {}).err, sqliteErrBadInput());
}

TEST_F(RidsTest, TheLookupFindsOnlyTheSchemaOfExactlyTheGivenDefinitions) {
  auto [ab, err] = Upsert({a_, b_});
  ASSERT_FALSE(err);
  EXPECT_EQ(getRidsId(state(), {b_, a_}).value, ab);
  // The two lists fail at different steps. With c_ only two of three ids are found, so the lookup
  // stops early. With a_ alone the id is found, but the text "101" does not equal the stored
  // "101,102".
  for (const auto& defs : {std::vector{a_, b_, c_}, std::vector{a_}}) {
    auto [id, lookErr] = getRidsId(state(), defs);
    EXPECT_FALSE(lookErr);
    EXPECT_EQ(id, 0);
  }
}

TEST_F(RidsTest, TypesInUse) {
  auto [empty, err] = cache_->GetAllRsrcTypes();
  EXPECT_FALSE(err);
  EXPECT_TRUE(empty.empty());
  // Two of the four definitions are of type HOST, yet it must appear once, and the list comes back
  // sorted.
  ASSERT_FALSE(Upsert({a_, b_, c_, SchemaLevel("h2", "HOST", "@self")}).err);
  EXPECT_EQ(cache_->GetAllRsrcTypes().value, (std::vector<pcommon::RsrcType>{"HOST", "NIC", "VM"}));
}

TEST_F(RidsTest, UnlistedDefinitionsAreSwept) {
  ASSERT_FALSE(Upsert({a_, b_}).err);
  // Adds a definition that no schema names. The first sweep removes just this one, and the second
  // removes the remaining two once the schemas themselves are deleted.
  ASSERT_FALSE(
      exec(
          state(), 1,
          "INSERT INTO rsrc_id_def (key_, type_, query_ops, parent) VALUES ('x', 'X', 'EQUAL', '')",
          {})
          .err);
  EXPECT_EQ(exec(state(), -1, kDeleteUnlistedRsrcIdDefs, {}).value, 1);
  ASSERT_FALSE(exec(state(), -1, "DELETE FROM rsrc_id_schema", {}).err);
  EXPECT_EQ(exec(state(), -1, kDeleteUnlistedRsrcIdDefs, {}).value, 2);
}

TEST(RsrcAddrTest, KeysSortTheCallersListAndGhostsGoByEnd) {
  std::shared_ptr<Cache> c = Start(base::Context::Background(), "", cachetest::FreshOptions());
  statsprovider::ResourceAddr addr = {{"vm", "VM", "s", "v1"}, {"@self", "HOST", "s", "h1"}};
  ASSERT_FALSE(c->InsertSpRsrcAddr(addr, 11, 1000));
  // The insert sorts the caller's own list in place. "@self" moves to the front because "@" comes
  // before "v" in byte order, and the stored key follows that order.
  EXPECT_EQ(addr[0].Key, "@self");
  std::string key;
  ASSERT_FALSE(queryRow(*c->tsDB(), [&](const Scanner& row) { return row.Scan(&key); },
                        "SELECT r_addr FROM rsrc_addr_info", {}));
  EXPECT_EQ(key, "<@self|HOST|s|h1><vm|VM|s|v1>");

  // Again given in unsorted order, to show that the lookup does not depend on how the caller
  // arranged the parts.
  statsprovider::ResourceAddr lookup = {{"vm", "VM", "s", "v1"}, {"@self", "HOST", "s", "h1"}};
  auto [found, err] = c->GetSpRsrcAddr(lookup);
  ASSERT_FALSE(err);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 11);
  EXPECT_EQ(found->endExSec, 1000);

  // The same key twice makes the address invalid even though the types and values differ. An
  // address that is valid but not stored gives an empty result without an error.
  statsprovider::ResourceAddr twoSelves = {{"@self", "HOST", "s", "a"}, {"@self", "VM", "s", "b"}};
  EXPECT_EQ(c->GetSpRsrcAddr(twoSelves).err, sqliteErrBadInput());
  statsprovider::ResourceAddr unknown = {{"@self", "HOST", "s", "zz"}};
  auto [absent, absentErr] = c->GetSpRsrcAddr(unknown);
  EXPECT_FALSE(absentErr);
  EXPECT_FALSE(absent);

  statsprovider::ResourceAddr later = {{"@self", "HOST", "s", "h2"}};
  ASSERT_FALSE(c->InsertSpRsrcAddr(later, 12, 1001));
  // Writing the end time the row already has still succeeds, whereas an unknown rid such as 77 is
  // an error.
  ASSERT_FALSE(c->UpdateSpRsrcAddrEndEx({11, 1000}));
  EXPECT_TRUE(c->UpdateSpRsrcAddrEndEx({77, 1}));
  // The limit is inclusive: the row ending at 1000 goes, and the one ending at 1001 stays.
  ASSERT_FALSE(c->DeleteGhostRsrcAddrs(1000));
  EXPECT_EQ(QueryInt(*c->tsDB(), "SELECT rid FROM rsrc_addr_info"), 12);
}

}  // namespace
}  // namespace peldor::cache
