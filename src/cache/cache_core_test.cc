/*
 * Exercises specs, counter sets and endpoints through the public Cache methods, checking some
 * results with direct SQL. The argument of Open chooses the id rule: with "OrlakAgentPlatform" the
 * tables assign ids, which begin at 101, while the caches opened with the other argument store the
 * ids the caller gives. Each cache has its own store, so ids and row counts start afresh. Log
 * checks capture the text first and then count matching lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "cache/cache_test_util.h"
#include "cache/sqlite_error.h"

namespace peldor::cache {
namespace {

using cachetest::LinesWith;
using cachetest::QueryInt;
using dbs::DbID;

// Counters, resources, interval and user together make a spec unique, so tests vary cid to get
// separate rows. The timestamps are fixed so that stored values can be compared exactly.
dbs::AcqSpec Spec(std::string cid, int64_t interval = 20, std::string user = "u") {
  dbs::AcqSpec s;
  s.Counters.Cidmid.CID = std::move(cid);
  s.Resources = std::vector<dbs::ResourceIdSpec>{{{"HOST", "host-1", ""}, {}}};
  s.IntervalSecs = interval;
  s.UserID = std::move(user);
  s.Expiration = 4102444800;
  s.CreatedAt = 1700000000;
  s.ModifiedAt = 1700000001;
  return s;
}

dbs::EndpointSpec Endpoint(DbID id, std::string uri) {
  dbs::EndpointSpec e;
  e.Id = id;
  e.Config.Uri = std::move(uri);
  e.Config.Port = 8443;
  e.Config.DataFormat = dbs::PushDataFormatMorrant;
  e.Config.Status = dbs::EndpointStatusEnabled;
  return e;
}

std::vector<DbID> Ids(const std::vector<dbs::AcqSpec>& specs) {
  std::vector<DbID> ids;
  for (const dbs::AcqSpec& s : specs) ids.push_back(s.Id);
  return ids;
}

class CacheCoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<Cache> Open(const char* env) {
    return Start(base::Context::Background(), env, cachetest::FreshOptions());
  }
};

TEST_F(CacheCoreTest, SpecsGetTheTablesIdsAndPageByThem) {
  std::shared_ptr<Cache> c = Open("OrlakAgentPlatform");
  for (int i = 0; i < 5; ++i) {
    dbs::AcqSpec s = Spec("cpu." + std::to_string(i));
    auto [id, err] = c->InsertAcqSpec(s);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(id, 101 + i);
    EXPECT_EQ(s.Id, id);
  }
  struct pageCase {
    int limit;
    DbID offset;
    std::vector<DbID> ids;
  };
  // The first two cases walk the table in pages of three: 103 ends the first page and is passed as
  // the next offset, leaving a short page of two. Limits of 0 and -1 both return what follows the
  // offset without a bound.
  const pageCase pages[] = {
      {3, 0, {101, 102, 103}},
      {3, 103, {104, 105}},
      {0, 103, {104, 105}},
      {-1, 102, {103, 104, 105}},
      {0, 0, {101, 102, 103, 104, 105}},
  };
  for (const pageCase& p : pages) {
    auto [specs, err] = c->GetAcqSpecPaginated(p.limit, p.offset);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(Ids(specs), p.ids) << p.limit << " " << p.offset;
  }
}

TEST_F(CacheCoreTest, AnEqualSpecReturnsTheStoredIdAndLeavesTheRow) {
  std::shared_ptr<Cache> c = Open("OrlakAgentPlatform");
  for (int i = 0; i < 4; ++i) {
    dbs::AcqSpec s = Spec("cpu." + std::to_string(i));
    ASSERT_FALSE(c->InsertAcqSpec(s).err);
  }
  cachetest::LogCapture logs;
  // cpu.3 was the fourth insert and so holds id 104. Expiration is not part of the unique key, so
  // changing it still conflicts, and the read at the end shows that the stored value was not
  // overwritten.
  dbs::AcqSpec again = Spec("cpu.3");
  again.Expiration = 5000000000;
  auto [id, err] = c->InsertAcqSpec(again);
  EXPECT_EQ(id, 104);
  EXPECT_TRUE(isUniqueConflict(err)) << err.Text();
  EXPECT_EQ(again.Id, 0);
  EXPECT_EQ(LinesWith(logs.Text(),
                      {"WARN", "Conflicting AcqSpec ID returned. No new AcqSpec was inserted."}),
            1);
  auto [stored, readErr] = c->GetAcqSpecById(104);
  ASSERT_FALSE(readErr);
  EXPECT_EQ(stored.Expiration, 4102444800);
}

TEST_F(CacheCoreTest, SpecColumnsReadBackUnchanged) {
  std::shared_ptr<Cache> c = Open("OrlakAgentPlatform");
  for (int64_t expiration : {int64_t{0}, int64_t{32503680000}}) {
    // The expiration goes into cid to keep the two specs apart; otherwise the second insert would
    // conflict with the first.
    dbs::AcqSpec s = Spec("cpu." + std::to_string(expiration), 45);
    s.Expiration = expiration;
    s.Memo = "memo";
    s.Internal = true;
    // An absent resource list has to come back as absent, not as an empty one, for the comparison
    // below to hold.
    s.Resources.reset();
    ASSERT_FALSE(c->InsertAcqSpec(s).err);
    // 45 seconds are stored as 45 * 1000 = 45000 milliseconds.
    EXPECT_EQ(QueryInt(*c->coreDB(), "SELECT interval_millis FROM acq_spec WHERE id = ?", {s.Id}),
              45000);
    auto [got, err] = c->GetAcqSpecById(s.Id);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(got, s);
  }
}

TEST_F(CacheCoreTest, SpecsKeepCallerIdsAndTheirEndpointLinks) {
  std::shared_ptr<Cache> c = Open("");
  for (DbID id : {7, 3}) {
    dbs::EndpointSpec e = Endpoint(id, "https://e" + std::to_string(id));
    auto [got, err] = c->InsertEndpointSpec("u", e);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(got, id);
  }
  dbs::AcqSpec linked = Spec("cpu.a");
  linked.Id = 500;
  linked.EndpointSpecIDs = std::set<DbID>{7, 3};
  ASSERT_FALSE(c->InsertAcqSpec(linked).err);
  dbs::AcqSpec plain = Spec("cpu.b");
  plain.Id = 600;
  ASSERT_FALSE(c->InsertAcqSpec(plain).err);

  auto [specs, err] = c->GetAcqSpecs();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].Id, 500);
  EXPECT_EQ(specs[0].EndpointSpecIDs, (std::set<DbID>{3, 7}));
  EXPECT_FALSE(specs[1].EndpointSpecIDs);

  // No endpoint 99 exists. The spec row is inserted before its link, so finding no row 700
  // afterwards shows that the failed link undid the whole transaction. The two links counted below
  // are those of spec 500.
  dbs::AcqSpec dangling = Spec("cpu.c");
  dangling.Id = 700;
  dangling.EndpointSpecIDs = std::set<DbID>{99};
  auto [none, fkErr] = c->InsertAcqSpec(dangling);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(sqliteCode(fkErr), 787) << fkErr.Text();
  EXPECT_EQ(QueryInt(*c->coreDB(), "SELECT COUNT(*) FROM acq_spec WHERE id = 700"), 0);
  EXPECT_EQ(QueryInt(*c->coreDB(), "SELECT COUNT(*) FROM acq_spec_X_endpoint"), 2);

  // The counters are new but the id is taken, so the primary key fails and not the unique key.
  // That error does not count as a unique conflict, and no existing id is returned.
  dbs::AcqSpec sameId = Spec("cpu.d");
  sameId.Id = 500;
  auto [zero, pkErr] = c->InsertAcqSpec(sameId);
  EXPECT_EQ(zero, 0);
  EXPECT_FALSE(isUniqueConflict(pkErr));
  EXPECT_EQ(sqliteCode(pkErr), SQLITE_CONSTRAINT_PRIMARYKEY) << pkErr.Text();

  // Endpoint 3 exists, so only the missing spec can make this fail. The link count stays at 2
  // because the row check comes before the link changes.
  dbs::AcqSpec missing = Spec("cpu.e");
  missing.Id = 999;
  missing.EndpointSpecIDs = std::set<DbID>{3};
  EXPECT_EQ(c->UpdateAcqSpec(missing), sqliteErrRowIDNotPresent());
  EXPECT_EQ(QueryInt(*c->coreDB(), "SELECT COUNT(*) FROM acq_spec_X_endpoint"), 2);

  linked.EndpointSpecIDs = std::set<DbID>{3};
  linked.Memo = "changed";
  ASSERT_FALSE(c->UpdateAcqSpec(linked));
  EXPECT_EQ(c->GetAcqSpecById(500).value.EndpointSpecIDs, (std::set<DbID>{3}));
  EXPECT_EQ(c->GetAcqSpecById(500).value.Memo, "changed");

  auto [deleted, delErr] = c->DeleteAcqSpecById(999);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(isSqliteErrorErr(delErr, "sql.Result.RowsAffected() unexpected"));
  EXPECT_TRUE(IsSqlNoRows(c->GetAcqSpecById(999).err));
  // Specs 500 and 600 are the ones left. Their links disappear too, though the DELETE names only
  // acq_spec.
  EXPECT_EQ(c->DeleteAllAcqSpecs().value, 2);
  EXPECT_EQ(QueryInt(*c->coreDB(), "SELECT COUNT(*) FROM acq_spec_X_endpoint"), 0);
}

TEST_F(CacheCoreTest, CounterSetsByEnvironment) {
  const std::vector<dbs::AcqSpecCidMid> ab = {{"a", 1, true}, {"b", 0, false}};
  const std::vector<dbs::AcqSpecCidMid> ba = {{"b", 0, false}, {"a", 1, true}};
  std::shared_ptr<Cache> agent = Open("OrlakAgentPlatform");
  dbs::CounterSet first{.Id = 0, .Counters = ab, .Memo = "m"};
  EXPECT_EQ(agent->InsertCounterSet(first).value, 101);
  EXPECT_EQ(first.Id, 101);
  dbs::CounterSet reordered{.Id = 0, .Counters = ba, .Memo = ""};
  EXPECT_EQ(agent->InsertCounterSet(reordered).value, 102);
  cachetest::LogCapture logs;
  dbs::CounterSet repeat{.Id = 0, .Counters = ab, .Memo = "other"};
  auto [id, err] = agent->InsertCounterSet(repeat);
  EXPECT_EQ(id, 101);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.As<SqliteError>()->code, kCodeInsertUniqueConflict);
  EXPECT_EQ(
      LinesWith(logs.Text(),
                {"WARN", "Conflicting row ID will be returned, no new counterset is inserted"}),
      1);
  EXPECT_EQ(agent->GetCounterSets().value.size(), 2u);
  EXPECT_EQ(agent->GetCounterSetByID(0).err, sqliteErrBadInput());
  EXPECT_EQ(LinesWith(logs.Text(), {"cache."}), 1);  // the insert's line; nothing for id 0
  EXPECT_TRUE(IsSqlNoRows(agent->GetCounterSetByID(555).err));

  // A separate store, so the list already saved in agent does not conflict here, and the given id
  // 7 is kept.
  std::shared_ptr<Cache> appliance = Open("");
  dbs::CounterSet fromPg{.Id = 7, .Counters = ab, .Memo = "m"};
  EXPECT_EQ(appliance->InsertCounterSet(fromPg).value, 7);
  auto [set, getErr] = appliance->GetCounterSetByID(7);
  ASSERT_FALSE(getErr) << getErr.Text();
  EXPECT_EQ(set, fromPg);
  EXPECT_FALSE(appliance->UpdateCounterSet(set));
  EXPECT_EQ(appliance->DeleteCounterSetByID(7).value, 0);
  EXPECT_EQ(appliance->DeleteAllCounterSets().value, 1);
}

TEST_F(CacheCoreTest, EndpointsBelongToTheirUsers) {
  std::shared_ptr<Cache> c = Open("OrlakAgentPlatform");
  dbs::EndpointSpec mine = Endpoint(0, "https://mine");
  dbs::EndpointSpec theirs = Endpoint(0, "https://theirs");
  ASSERT_FALSE(c->InsertEndpointSpec("u", mine).err);
  ASSERT_FALSE(c->InsertEndpointSpec("v", theirs).err);
  const std::vector<DbID> both = {mine.Id, theirs.Id};
  // Only one of the two ids belongs to u. That row is deleted even though a count of 1 instead of
  // 2 is reported as an error, which is why just v remains below.
  auto [deleted, err] = c->DeleteEndpointSpecs("u", both);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(isSqliteErrorErr(err, "sql.Result.RowsAffected() unexpected"));
  EXPECT_EQ(c->DeleteEndpointSpecs("u", {}).err, sqliteErrBadInput());

  theirs.Config.Uri = "https://changed";
  // An id owned by another user and an id with no row are both refused with the same error.
  EXPECT_EQ(c->UpdateEndpointSpec("u", theirs), sqliteErrRowIDNotPresent());
  dbs::EndpointSpec low = Endpoint(50, "https://low");
  EXPECT_EQ(c->UpdateEndpointSpec("v", low), sqliteErrRowIDNotPresent());
  auto [byUser, getErr] = c->GetEndpointSpecs();
  ASSERT_FALSE(getErr);
  ASSERT_EQ(byUser.size(), 1u);
  ASSERT_EQ(byUser["v"].size(), 1u);
  EXPECT_EQ(byUser["v"][0].Config.Uri, "https://theirs");
  EXPECT_EQ(c->DeleteAllEndpointSpecs().value, 1);
}

TEST_F(CacheCoreTest, EndpointSecretsNeverReachTheLog) {
  std::shared_ptr<Cache> c = Open("OrlakAgentPlatform");
  dbs::EndpointSpec e = Endpoint(0, "https://secret");
  e.Config.AuthData = dbs::AuthSpec{dbs::BasicAuth{"user", "s3cr-et"}, std::string("t0k")};
  cachetest::LogCapture logs;
  ASSERT_FALSE(c->InsertEndpointSpec("u", e).err);
  // The repeated insert and the update of an unknown id both fail, giving the error paths a chance
  // to log their arguments.
  dbs::EndpointSpec again = e;
  again.Id = 0;
  EXPECT_TRUE(isUniqueConflict(c->InsertEndpointSpec("u", again).err));
  dbs::EndpointSpec other = e;
  other.Id = 999;
  EXPECT_TRUE(c->UpdateEndpointSpec("u", other));
  const std::string text = logs.Text();
  // Shows that a failure was logged at all; without it the searches for the secrets would also
  // pass on an empty log.
  EXPECT_GT(LinesWith(text, {"cache.insertRow() error"}), 0) << text;
  EXPECT_EQ(text.find("s3cr-et"), std::string::npos) << text;
  EXPECT_EQ(text.find("t0k"), std::string::npos) << text;
  auto [byUser, err] = c->GetEndpointSpecs();
  ASSERT_FALSE(err);
  // The credentials are stored in full and are missing just from the log.
  EXPECT_EQ(byUser["u"][0].Config, e.Config);
}

}  // namespace
}  // namespace peldor::cache
