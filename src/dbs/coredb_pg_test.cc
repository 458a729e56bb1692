// The core database against the test PostgreSQL: acquisition specs with and without their
// endpoint links, counter sets, endpoints with their sealed secrets, and the configuration row.
// Each test first empties the tables it uses. The configuration-row tests delete row 1, so they
// run on a database of their own ("peldor_coredb_config_test") rather than the shared one.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/errors/panic.h"
#include "dbs/coredb.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "pcommon/fss.h"
#include "testing/feature_switches.h"
#include "testing/pg.h"

namespace peldor::dbs {
namespace {

constexpr const char* kCoreDb = "peldor_coredb";
constexpr const char* kConfigDb = "peldor_coredb_config_test";

// Runs one statement on a plain libpq connection, outside the store, and returns the first
// column of each row (NULL as nullopt).
std::vector<std::optional<std::string>> Admin(const std::string& dbname, const std::string& sql,
                                              const std::vector<std::string>& params = {}) {
  // Each call opens its own connection, so it sees only what the store has committed.
  PGconn* c = PQconnectdb(peldor::testing::TestPgConnString(dbname).c_str());
  EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  // Holds bare pointers into params, which must stay unchanged until the statement has run.
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  // With no parameter types given the server infers them from the statement, and the final 0 asks
  // for results as text. That is why callers pass numbers as strings and compare with "t" or "1".
  PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0);
  // A failed check does not leave the function, so the result and the connection are still
  // released below.
  EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(c);
  std::vector<std::optional<std::string>> rows;
  for (int i = 0; i < PQntuples(r); ++i) {
    // libpq returns an empty string for NULL, so NULL has to be asked for separately.
    if (PQgetisnull(r, i, 0)) {
      rows.emplace_back();
    } else {
      rows.emplace_back(PQgetvalue(r, i, 0));
    }
  }
  PQclear(r);
  PQfinish(c);
  return rows;
}

// For a statement that yields exactly one row. NULL and a missing row both come back as an empty
// string, but a missing row also fails the test.
std::string AdminOne(const std::string& sql, const std::vector<std::string>& params = {}) {
  auto rows = Admin(kCoreDb, sql, params);
  EXPECT_EQ(rows.size(), 1u) << sql;
  return rows.empty() || !rows[0] ? "" : *rows[0];
}

// The key is one byte repeated, so two calls with the same fill open each other's secrets, and a
// different fill gives a store that cannot.
std::shared_ptr<const SecretCipher> TestCipher(uint8_t fill = 0x5a) {
  return SecretCipher::New(std::vector<uint8_t>(kSecretKeySize, fill)).value;
}

// Passing nullptr as the cipher opens a store without a key.
std::unique_ptr<CoreDB> Open(const std::string& dbname,
                             std::shared_ptr<const SecretCipher> cipher = TestCipher()) {
  return OpenCoreDb(peldor::testing::TestPgConnString(dbname), 2, 0, 0, std::move(cipher));
}

// Null for an error of another type, so check it before reading the fields unless the type is
// certain.
const DbpqError* AsDbpq(const base::Error& err) { return err.As<DbpqError>(); }

// Two of these with the same user conflict on insert. Tests that need several rows pass different
// users. The id stays 0 and the endpoint set stays absent until a test fills them.
AcqSpec OneCounterSpec(const std::string& user = "user-1") {
  AcqSpec spec;
  spec.Counters.Cidmid = {.CID = "c1", .MID = 7, .IsMidSet = true};
  spec.Resources = {{ResourceIdSpec{{"HOST", "host-1", "moid"}, "EQUAL"}}};
  spec.IntervalSecs = 90;
  spec.UserID = user;
  spec.Expiration = 1900000000;
  spec.Memo = "first";
  spec.CreatedAt = 1700000000;
  spec.ModifiedAt = 1700000100;
  return spec;
}

// Without secrets the configuration can be stored by a handle that has no key. The id stays 0
// until the insert sets it.
EndpointSpec Endpoint(const std::string& uri, bool withSecrets = false) {
  EndpointSpec spec;
  spec.Config.Uri = uri;
  spec.Config.Name = "ep";
  spec.Config.DataFormat = PushDataFormatMorrant;
  spec.Config.Status = EndpointStatusEnabled;
  if (withSecrets) {
    spec.Config.Port = 8443;
    spec.Config.AuthData =
        AuthSpec{.BasicAuth_ = BasicAuth{"alice", "p@ss-123"}, .AccessToken = "tok-xyz"};
  }
  return spec;
}

// One store handle serves all tests of the suite, so its counters keep growing from test to test;
// the rows and the switch setting belong to a single test.
class CoreDbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static raw pointer takes over ownership, and TearDownTestSuite closes and deletes it. It
    // stays null when no connection string is configured.
    if (!peldor::testing::TestPgConnString().empty()) db_ = Open(kCoreDb).release();
  }
  static void TearDownTestSuite() {
    if (db_ != nullptr) std::ignore = db_->CloseCoreDB();
    delete db_;
    db_ = nullptr;
  }

  // Before and after each test, so no row of one reaches the next test or another program's.
  static void DeleteRows() {
    // Link rows refer to rows of the other tables, so they are deleted before the specs and the
    // endpoints.
    Admin(kCoreDb, "DELETE FROM acq_spec_X_endpoint");
    Admin(kCoreDb, "DELETE FROM acq_spec");
    Admin(kCoreDb, "DELETE FROM counter_set");
    Admin(kCoreDb, "DELETE FROM endpoints");
  }

  void SetUp() override {
    PELDOR_REQUIRE_PG();
    // Comes after the macro, since Admin needs a server to connect to.
    DeleteRows();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp ended early, so the check for a server is repeated
    // here.
    if (!peldor::testing::TestPgConnString().empty()) DeleteRows();
  }

  // Runs on an appliance whose feature-state probe answers `on` for every switch, until the
  // test ends.
  void SetEndpointSwitch(bool on) {
    // A second call in the same test replaces the earlier setting, which lets a loop run through
    // both states.
    switches_.emplace(on);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_EQ(pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH), on);
  }

  // An endpoint row of `owner` for links to point at.
  DbID StoredEndpoint(const std::string& uri, const std::string& owner = "u") {
    EndpointSpec spec = Endpoint(uri);
    auto [id, err] = db_->InsertEndpointSpec(owner, spec);
    // ASSERT cannot be used in a function that returns a value, so after a failed insert the test
    // continues with the id it got.
    EXPECT_FALSE(err) << err.Text();
    return id;
  }

  static CoreDB* db_;
  // Destroyed with the fixture object, hence after TearDown, so the setting does not reach the
  // next test.
  std::optional<peldor::testing::FeatureSwitches> switches_;
};

CoreDB* CoreDbTest::db_ = nullptr;

TEST_F(CoreDbTest, OpensWithRevisionHealthAndPort) {
  EXPECT_FALSE(db_->GetCoreDBRevision().empty());
  EXPECT_EQ(db_->GetCoreDatastoreHealth(), "HealthStatus_HEALTHY");
  EXPECT_EQ(db_->GetPortOfCoreDb(), testing::TestPgPort());
}

// The row is checked twice: the raw columns through a separate connection, then the whole spec
// through the store. A mistake made alike in writing and in reading would pass the second check
// but not the first.
TEST_F(CoreDbTest, SpecIsStoredInItsColumnFormsAndReadBack) {
  AcqSpec spec = OneCounterSpec();
  // The insert sets spec.Id, which is why the spec read back can be compared with it as a whole.
  auto [id, err] = db_->InsertAcqSpec(spec);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_GT(id, 0);
  EXPECT_EQ(spec.Id, id);

  // jsonb keeps documents, not texts: compare with the exact compact text the store sends.
  EXPECT_EQ(AdminOne("SELECT counters = $1::jsonb AND resources = $2::jsonb FROM acq_spec "
                     "WHERE id = $3",
                     {R"({"cidmid":{"cid":"c1","mid":7,"IsMidSet":true},"counter_set":0})",
                      R"([{"rsrc_id":{"rsrc_type":"HOST","id_value":"host-1","scheme":"moid"},)"
                      R"("query_predicate":"EQUAL"}])",
                      std::to_string(id)}),
            "t");
  // The column holds milliseconds: 90 s times 1000.
  EXPECT_EQ(AdminOne("SELECT interval_millis FROM acq_spec WHERE id = $1", {std::to_string(id)}),
            "90000");

  auto [read, rerr] = db_->GetAcqSpecById(id);
  ASSERT_FALSE(rerr) << rerr.Text();
  EXPECT_EQ(read, spec);
  EXPECT_EQ(read.IntervalSecs, 90);
  EXPECT_FALSE(read.Internal);
  // The switch is off here, so the set is absent, which is not the same as empty.
  EXPECT_FALSE(read.EndpointSpecIDs.has_value());
}

// The two users differ only from the semicolon on, and only the one with it counts as internal.
TEST_F(CoreDbTest, InternalIsDerivedFromTheUserOnRead) {
  struct Case {
    std::string user;
    bool internal;
  } cases[] = {{"tuvora-qel-internal;x", true}, {"tuvora-qel-internal", false}};
  for (const Case& c : cases) {
    AcqSpec spec = OneCounterSpec(c.user);
    // Set to the opposite of the expected value, so a field that was stored and read back would
    // fail the test.
    spec.Internal = !c.internal;  // never written
    ASSERT_FALSE(db_->InsertAcqSpec(spec).err);
    auto [read, err] = db_->GetAcqSpecById(spec.Id);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(read.Internal, c.internal) << c.user;
  }
}

// The second spec differs in memo and expiration only. Neither is part of what makes a spec
// unique, so it still conflicts with the first.
TEST_F(CoreDbTest, SameSpecTwiceReturnsTheFirstIdWithTheConflict) {
  AcqSpec first = OneCounterSpec();
  const DbID firstId = db_->InsertAcqSpec(first).value;
  ASSERT_GT(firstId, 0);
  // The counter belongs to the shared handle and may already be above zero, so the test compares
  // the increase.
  const int64_t conflicts = db_->tele().cntConflictAcqSpecs.load();

  LogCapture log;
  AcqSpec again = OneCounterSpec();
  again.Memo = "another memo";
  again.Expiration += 500;
  auto [id, err] = db_->InsertAcqSpec(again);
  EXPECT_EQ(id, firstId);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "DbpqError: INSERT fail due to row UNIQUE conflict: ");
  ASSERT_NE(AsDbpq(err), nullptr);
  // The wrapped error is empty because the server reported none: the statement succeeded, and the
  // store recognised the conflict by its marker.
  EXPECT_FALSE(AsDbpq(err)->err);
  EXPECT_TRUE(AsDbpq(err)->sqlcmd.starts_with("INSERT INTO acq_spec AS acqs"));
  // The caller's spec is not given the stored id; that comes only in the result.
  EXPECT_EQ(again.Id, 0);
  EXPECT_EQ(db_->tele().cntConflictAcqSpecs.load(), conflicts + 1);
  EXPECT_NE(log.Text().find("Conflicting AcqSpec ID returned. No new AcqSpec was inserted."),
            std::string::npos)
      << log.Text();

  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec"), "1");
  // The conflict branch sets devnull alone, so the first memo survives.
  EXPECT_EQ(AdminOne("SELECT memo FROM acq_spec"), "first");
}

// Runs once with the single statement and once with the transaction. In both, one task inserts the
// row and the seven others must get its id with the conflict error.
TEST_F(CoreDbTest, ConcurrentInsertsOfOneSpecStoreItOnce) {
  for (bool linksOn : {false, true}) {
    SetEndpointSwitch(linksOn);
    // Without this the second round would find the row of the first, and no task would insert.
    Admin(kCoreDb, "DELETE FROM acq_spec");
    constexpr int kTasks = 8;
    std::vector<base::Result<DbID>> results(kTasks);
    {
      // The jthreads join when this block ends, so all results are complete before they are read.
      // Each task writes only its own element, so no lock is needed.
      std::vector<std::jthread> tasks;
      for (int i = 0; i < kTasks; ++i) {
        tasks.emplace_back([&, i] {
          AcqSpec spec = OneCounterSpec();
          spec.Memo = "task " + std::to_string(i);
          results[i] = db_->InsertAcqSpec(spec);
        });
      }
    }
    int inserted = 0;
    for (const auto& r : results) {
      // Holds for the winner and the losers alike, since a conflict also returns the id of the
      // stored row.
      EXPECT_EQ(r.value, results[0].value);
      if (!r.err) {
        ++inserted;
      } else {
        EXPECT_EQ(r.err.Text(), "DbpqError: INSERT fail due to row UNIQUE conflict: ");
      }
    }
    EXPECT_EQ(inserted, 1) << "links on: " << linksOn;
    EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec"), "1");
  }
}

// Different users keep the four specs from conflicting. The ids are recorded in insert order and
// must come back ascending.
TEST_F(CoreDbTest, ReadsInIdOrderAndByPages) {
  std::vector<DbID> ids;
  for (int i = 0; i < 4; ++i) {
    AcqSpec spec = OneCounterSpec("user-" + std::to_string(i));
    ids.push_back(db_->InsertAcqSpec(spec).value);
  }
  auto idsOf = [](const std::vector<AcqSpec>& specs) {
    std::vector<DbID> out;
    for (const AcqSpec& s : specs) out.push_back(s.Id);
    return out;
  };
  EXPECT_EQ(idsOf(db_->GetAcqSpecs().value), ids);
  // A limit of 0 means no limit, and offset 0 lies below every stored id, so this equals the full
  // list.
  EXPECT_EQ(idsOf(db_->GetAcqSpecPaginated(0, 0).value), ids);
  EXPECT_EQ(idsOf(db_->GetAcqSpecPaginated(2, 0).value),
            std::vector<DbID>(ids.begin(), ids.begin() + 2));
  // The next page starts after the last id of the previous one: offset ids[1] gives the third and
  // fourth spec.
  EXPECT_EQ(idsOf(db_->GetAcqSpecPaginated(2, ids[1]).value),
            std::vector<DbID>(ids.begin() + 2, ids.end()));
  EXPECT_EQ(idsOf(db_->GetAcqSpecPaginated(0, ids[2]).value), std::vector<DbID>{ids[3]});
  // Nothing follows the last id; the page is empty and not an error.
  EXPECT_TRUE(db_->GetAcqSpecPaginated(5, ids[3]).value.empty());
}

TEST_F(CoreDbTest, UpdateRewritesAllButCreationAndRefusesMissingRows) {
  AcqSpec spec = OneCounterSpec();
  ASSERT_FALSE(db_->InsertAcqSpec(spec).err);
  spec.IntervalSecs = 30;
  spec.Memo = "second";
  spec.Expiration = 1950000000;
  spec.ModifiedAt = 1700009999;
  const int64_t created = spec.CreatedAt;
  // Must not reach the row: the update statement has no created_ts, and the check below expects
  // the original time.
  spec.CreatedAt = 5;
  ASSERT_FALSE(db_->UpdateAcqSpec(spec)) << "update";
  auto [read, err] = db_->GetAcqSpecById(spec.Id);
  ASSERT_FALSE(err);
  EXPECT_EQ(read.IntervalSecs, 30);
  EXPECT_EQ(read.Memo, "second");
  EXPECT_EQ(read.Expiration, 1950000000);
  EXPECT_EQ(read.ModifiedAt, 1700009999);
  EXPECT_EQ(read.CreatedAt, created);

  AcqSpec missing = spec;
  // The table holds a single spec, so this id has no row. The update then changes zero rows where
  // one is required.
  missing.Id = spec.Id + 1000;
  base::Error merr = db_->UpdateAcqSpec(missing);
  ASSERT_NE(AsDbpq(merr), nullptr);
  EXPECT_TRUE(AsDbpq(merr)->IsRowIdNotPresent()) << merr.Text();

  AcqSpec zero = spec;
  zero.Id = 0;
  EXPECT_EQ(db_->UpdateAcqSpec(zero).Text(), "DbpqError: Error: Bad input: ");

  // Made equal to another stored spec: the server's unique violation.
  AcqSpec other = OneCounterSpec("user-2");
  ASSERT_FALSE(db_->InsertAcqSpec(other).err);
  // Both fields have to be changed for the clash: the users differ, and the first spec now has an
  // interval of 30 while this one still has 90.
  other.UserID = spec.UserID;
  other.IntervalSecs = spec.IntervalSecs;
  base::Error uerr = db_->UpdateAcqSpec(other);
  ASSERT_NE(AsDbpq(uerr), nullptr);
  EXPECT_TRUE(AsDbpq(uerr)->IsCouldNotExecQuery());
  // 23505 is PostgreSQL's unique violation. The update has no conflict clause as the insert does,
  // so the clash arrives as a failed query and not as the store's own conflict error.
  EXPECT_EQ(SqlState(uerr), "23505");
}

// Each case breaks one limit. The maximum divided by 10 is a valid int64 but overflows when
// multiplied by 1000, and 10000000000 s lies beyond the 9223372036 s that nanoseconds in 64 bits
// can hold.
TEST_F(CoreDbTest, NumbersBeyondTheirColumnFormsAreBadInput) {
  AcqSpec stored = OneCounterSpec();
  ASSERT_FALSE(db_->InsertAcqSpec(stored).err);
  struct Case {
    const char* name;
    std::function<void(AcqSpec&)> change;
  } cases[] = {
      {"interval", [](AcqSpec& s) { s.IntervalSecs = std::numeric_limits<int64_t>::max() / 10; }},
      {"expiration", [](AcqSpec& s) { s.Expiration = std::numeric_limits<int64_t>::max(); }},
      {"created", [](AcqSpec& s) { s.CreatedAt = std::numeric_limits<int64_t>::min(); }},
      {"modified", [](AcqSpec& s) { s.ModifiedAt = 10'000'000'000; }},
  };
  for (const Case& c : cases) {
    AcqSpec spec = OneCounterSpec("other");
    c.change(spec);
    EXPECT_EQ(db_->InsertAcqSpec(spec).err.Text(), "DbpqError: Error: Bad input: ") << c.name;
    // Starts from the stored spec, so its id is valid and only the changed number can be the
    // cause. The creation time is checked as well, although an update does not write it.
    AcqSpec update = stored;
    c.change(update);
    EXPECT_EQ(db_->UpdateAcqSpec(update).Text(), "DbpqError: Error: Bad input: ") << c.name;
  }
  // Neither the refused inserts nor the refused updates may leave a trace: there is still one row,
  // and it is unchanged.
  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec"), "1");
  EXPECT_EQ(db_->GetAcqSpecById(stored.Id).value, stored);
}

// Id 0 is bad input, while an unknown id is a no-rows error on reading and also an error on
// deletion. Deleting everything from an empty table succeeds with a count of 0.
TEST_F(CoreDbTest, ReadsAndDeletesByIdRefuseZeroAndMissingRows) {
  EXPECT_EQ(db_->GetAcqSpecById(0).err.Text(), "DbpqError: Error: Bad input: ");
  EXPECT_EQ(db_->DeleteAcqSpecById(0).err.Text(), "DbpqError: Error: Bad input: ");
  EXPECT_TRUE(IsSqlNoRows(db_->GetAcqSpecById(987654321).err));
  EXPECT_TRUE(db_->DeleteAcqSpecById(987654321).err);
  auto [none, err] = db_->DeleteAllAcqSpecs();
  EXPECT_FALSE(err);
  EXPECT_EQ(none, 0);

  AcqSpec a = OneCounterSpec("a");
  AcqSpec b = OneCounterSpec("b");
  ASSERT_FALSE(db_->InsertAcqSpec(a).err);
  ASSERT_FALSE(db_->InsertAcqSpec(b).err);
  EXPECT_EQ(db_->DeleteAcqSpecById(a.Id).value, 1);
  // Only the second spec is left by now, so the count is 1, not 2.
  EXPECT_EQ(db_->DeleteAllAcqSpecs().value, 1);
}

// Follows one spec through insert, update and removal of its links, with a second spec that has
// none beside it.
TEST_F(CoreDbTest, WithTheSwitchOnLinksAreWrittenReadAndDiffed) {
  SetEndpointSwitch(true);
  // The links have a foreign key to the endpoints, so these rows must exist before the insert.
  const DbID e1 = StoredEndpoint("http://127.0.0.1:1");
  const DbID e2 = StoredEndpoint("http://127.0.0.1:2");
  const DbID e3 = StoredEndpoint("http://127.0.0.1:3");

  AcqSpec spec = OneCounterSpec();
  spec.EndpointSpecIDs = {{e1, e2}};
  auto [id, err] = db_->InsertAcqSpec(spec);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(db_->GetAcqSpecById(id).value.EndpointSpecIDs, (std::set<DbID>{e1, e2}));

  // A spec without links must still be found, which depends on the right join. It reads as an
  // empty set, not as an absent one.
  AcqSpec bare = OneCounterSpec("bare");
  ASSERT_FALSE(db_->InsertAcqSpec(bare).err);
  EXPECT_EQ(db_->GetAcqSpecById(bare.Id).value.EndpointSpecIDs, std::set<DbID>{});

  // From {e1, e2} to {e2, e3}: the link to e1 is deleted, e3 is added and e2 stays.
  spec.EndpointSpecIDs = {{e2, e3}};
  ASSERT_FALSE(db_->UpdateAcqSpec(spec));
  auto all = db_->GetAcqSpecs().value;
  ASSERT_EQ(all.size(), 2u);
  // The linked spec was inserted first, so it has the lower id and comes first in the list.
  EXPECT_EQ(all[0].EndpointSpecIDs, (std::set<DbID>{e2, e3}));
  EXPECT_EQ(all[1].EndpointSpecIDs, std::set<DbID>{});
  EXPECT_EQ(db_->GetAcqSpecPaginated(1, 0).value.at(0).EndpointSpecIDs, (std::set<DbID>{e2, e3}));

  // With the switch on an absent set removes all links, the same as an empty one.
  spec.EndpointSpecIDs.reset();
  ASSERT_FALSE(db_->UpdateAcqSpec(spec));
  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec_X_endpoint"), "0");
}

TEST_F(CoreDbTest, WithTheSwitchOnAMissingEndpointStoresNothing) {
  SetEndpointSwitch(true);
  const DbID e1 = StoredEndpoint("http://127.0.0.1:1");
  const int64_t violations = db_->tele().cntForeignKeyViolationAcqSpecEndPts.load();

  AcqSpec spec = OneCounterSpec();
  // One good and one missing endpoint: the good link must disappear together with the failed one.
  spec.EndpointSpecIDs = {{e1, e1 + 1000}};
  auto [id, err] = db_->InsertAcqSpec(spec);
  // The spec's row was inserted and had an id before the links failed. The rollback removed that
  // row, so neither the result nor the spec may keep the id.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(spec.Id, 0);
  ASSERT_NE(AsDbpq(err), nullptr) << err.Text();
  EXPECT_EQ(SqlState(err), "23503");
  EXPECT_EQ(db_->tele().cntForeignKeyViolationAcqSpecEndPts.load(), violations + 1);
  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec"), "0");
  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec_X_endpoint"), "0");

  // An update naming a missing endpoint rolls back the spec's own change too.
  spec.EndpointSpecIDs = {{e1}};
  // The same spec can be inserted now without a conflict, because the failed attempt left no row
  // behind.
  ASSERT_FALSE(db_->InsertAcqSpec(spec).err);
  spec.Memo = "changed";
  spec.EndpointSpecIDs = {{e1 + 1000}};
  base::Error uerr = db_->UpdateAcqSpec(spec);
  EXPECT_EQ(SqlState(uerr), "23503") << uerr.Text();
  EXPECT_EQ(db_->tele().cntForeignKeyViolationAcqSpecEndPts.load(), violations + 2);
  auto read = db_->GetAcqSpecById(spec.Id).value;
  EXPECT_EQ(read.Memo, "first");
  // The old link survives because the failed insert of the new one undoes the whole update.
  EXPECT_EQ(read.EndpointSpecIDs, std::set<DbID>{e1});
}

// The conflict writes a new marker into the stored row inside the transaction. The store then
// returns an error, the transaction rolls back, and the earlier value is there again.
TEST_F(CoreDbTest, WithTheSwitchOnAConflictKeepsTheStoredMarker) {
  SetEndpointSwitch(true);
  AcqSpec first = OneCounterSpec();
  ASSERT_FALSE(db_->InsertAcqSpec(first).err);
  const std::string devnull = AdminOne("SELECT devnull FROM acq_spec");
  AcqSpec again = OneCounterSpec();
  auto [id, err] = db_->InsertAcqSpec(again);
  EXPECT_EQ(id, first.Id);
  EXPECT_EQ(err.Text(), "DbpqError: INSERT fail due to row UNIQUE conflict: ");
  EXPECT_EQ(AdminOne("SELECT devnull FROM acq_spec"), devnull);
}

TEST_F(CoreDbTest, WithTheSwitchOffLinksAreNeitherWrittenNorRead) {
  const DbID e1 = StoredEndpoint("http://127.0.0.1:1");
  AcqSpec spec = OneCounterSpec();
  // One of the endpoints does not exist, yet the insert succeeds, because with the switch off the
  // set is ignored and not checked.
  spec.EndpointSpecIDs = {{e1, e1 + 1000}};
  ASSERT_FALSE(db_->InsertAcqSpec(spec).err);
  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec_X_endpoint"), "0");

  // Adds a link behind the store's back, to show that reads leave it out and that an update does
  // not delete it.
  Admin(kCoreDb, "INSERT INTO acq_spec_X_endpoint (acq_spec_id, endpoint_id) VALUES ($1, $2)",
        {std::to_string(spec.Id), std::to_string(e1)});
  EXPECT_FALSE(db_->GetAcqSpecById(spec.Id).value.EndpointSpecIDs.has_value());
  EXPECT_FALSE(db_->GetAcqSpecs().value.at(0).EndpointSpecIDs.has_value());
  // With the switch on this update would remove the link; with it off the link table is not
  // touched.
  spec.EndpointSpecIDs.reset();
  ASSERT_FALSE(db_->UpdateAcqSpec(spec));
  EXPECT_EQ(AdminOne("SELECT count(*) FROM acq_spec_X_endpoint"), "1");
}

// Goes through insert, conflict, reading, update and deletion in one sequence. Later steps rely on
// the rows left by earlier ones, so their order matters.
TEST_F(CoreDbTest, CounterSets) {
  CounterSet set{.Counters = {{{"c1", 7, true}, {"c2", 0, false}}}, .Memo = "m1"};
  auto [id, err] = db_->InsertCounterSet(set);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(set.Id, id);
  EXPECT_EQ(
      AdminOne("SELECT counters = $1::jsonb FROM counter_set",
               {R"([{"cid":"c1","mid":7,"IsMidSet":true},{"cid":"c2","mid":0,"IsMidSet":false}])"}),
      "t");

  LogCapture log;
  // Only the counters decide whether two sets are the same, so another memo does not prevent the
  // conflict.
  CounterSet again{.Counters = set.Counters, .Memo = "m2"};
  auto [againId, againErr] = db_->InsertCounterSet(again);
  EXPECT_EQ(againId, id);
  EXPECT_EQ(againErr.Text(), "DbpqError: INSERT fail due to row UNIQUE conflict: ");
  EXPECT_EQ(again.Id, 0);
  EXPECT_NE(
      log.Text().find("Conflicting Counter Set ID returned. No new Counter Set was inserted."),
      std::string::npos);
  // The stored set still has its first memo, which shows that the conflict did not overwrite it.
  EXPECT_EQ(db_->GetCounterSetByID(id).value, set);

  // The list is present but has no elements. It is a set of its own beside the first, and must
  // read back equal to what was written.
  CounterSet empty{.Counters = std::vector<AcqSpecCidMid>{}, .Memo = "empty"};
  ASSERT_FALSE(db_->InsertCounterSet(empty).err);
  EXPECT_EQ(db_->GetCounterSets().value, (std::vector<CounterSet>{set, empty}));

  set.Memo = "renamed";
  set.Counters->push_back({"c3", 1, true});
  ASSERT_FALSE(db_->UpdateCounterSet(set));
  EXPECT_EQ(db_->GetCounterSetByID(id).value, set);
  // Shares everything with the stored set except the id, so only the id can make the update fail:
  // first one without a row, then 0.
  CounterSet missing = set;
  missing.Id = id + 1000;
  EXPECT_TRUE(AsDbpq(db_->UpdateCounterSet(missing))->IsRowIdNotPresent());
  missing.Id = 0;
  EXPECT_EQ(db_->UpdateCounterSet(missing).Text(), "DbpqError: Error: Bad input: ");
  EXPECT_EQ(db_->GetCounterSetByID(0).err.Text(), "DbpqError: Error: Bad input: ");
  EXPECT_TRUE(IsSqlNoRows(db_->GetCounterSetByID(id + 1000).err));

  EXPECT_EQ(db_->DeleteCounterSetByID(0).err.Text(), "DbpqError: Error: Bad input: ");
  EXPECT_TRUE(db_->DeleteCounterSetByID(id + 1000).err);
  EXPECT_EQ(db_->DeleteCounterSetByID(id).value, 1);
  // The set with the empty list is the one that remains.
  EXPECT_EQ(db_->DeleteAllCounterSets().value, 1);
  EXPECT_TRUE(db_->GetCounterSets().value.empty());
}

TEST_F(CoreDbTest, EndpointsAreListedByOwnerInIdOrder) {
  EXPECT_TRUE(db_->GetEndpointSpecs().value.empty());
  // Written with the ids given, each its own address so one owner's rows stay distinct.
  for (auto [id, owner] :
       std::vector<std::pair<int, std::string>>{{105, "u"}, {101, "v"}, {103, "u"}}) {
    // Written as raw JSON through Admin so that the test can choose the ids. They are inserted as
    // 105, 101, 103, out of order on purpose.
    const std::string config = R"({"uri":"http://127.0.0.1:)" + std::to_string(id) +
                               R"(","port":null,"endpoint_name":"n","auth_data":null,)"
                               R"("push_data_format":"MORRANT","status":"ENABLED",)"
                               R"("status_reason":null})";
    Admin(kCoreDb, "INSERT INTO endpoints (id, config_spec, userid) VALUES ($1, $2, $3)",
          {std::to_string(id), config, owner});
  }
  auto [byOwner, err] = db_->GetEndpointSpecs();
  ASSERT_FALSE(err) << err.Text();
  std::map<std::string, std::vector<DbID>> ids;
  for (const auto& [owner, specs] : byOwner) {
    for (const EndpointSpec& s : specs) ids[owner].push_back(s.Id);
  }
  // Owner u gets 103 before 105 although 105 was written first, so the order comes from the query
  // and not from insertion.
  EXPECT_EQ(ids, (std::map<std::string, std::vector<DbID>>{{"u", {103, 105}}, {"v", {101}}}));
  EXPECT_EQ(byOwner["v"].at(0).Config.Uri, "http://127.0.0.1:101");
  // A JSON null must read as an absent value, not as port 0.
  EXPECT_FALSE(byOwner["v"].at(0).Config.Port.has_value());
  EXPECT_FALSE(byOwner["v"].at(0).Config.AuthData.has_value());
}

// The owner is part of what makes an endpoint unique. The same configuration is therefore refused
// the second time for u but accepted for w.
TEST_F(CoreDbTest, SameEndpointTwiceForOneOwnerIsAConflictForTwoOwnersTwoRows) {
  EndpointSpec first = Endpoint("http://127.0.0.1:7", true);
  auto [id, err] = db_->InsertEndpointSpec("u", first);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_GE(id, kMinEndpointId);
  EXPECT_EQ(first.Id, id);

  LogCapture log;
  // Built with the same secrets. It is recognised as a repeat only because sealing equal values
  // gives equal text.
  EndpointSpec again = Endpoint("http://127.0.0.1:7", true);
  auto [againId, againErr] = db_->InsertEndpointSpec("u", again);
  EXPECT_EQ(againId, id);
  EXPECT_EQ(againErr.Text(), "DbpqError: INSERT fail due to row UNIQUE conflict: ");
  EXPECT_EQ(again.Id, 0);
  EXPECT_EQ(db_->tele().cntConflictEndpointSpecs.load() > 0, true);
  EXPECT_NE(log.Text().find("Conflicting Endpoint ID returned. No new endpoint was inserted."),
            std::string::npos);

  EndpointSpec other = Endpoint("http://127.0.0.1:7", true);
  auto [otherId, otherErr] = db_->InsertEndpointSpec("w", other);
  ASSERT_FALSE(otherErr) << otherErr.Text();
  EXPECT_NE(otherId, id);
  // Deterministic sealing: both owners' rows hold the same stored text.
  auto texts = Admin(kCoreDb, "SELECT config_spec::text FROM endpoints ORDER BY id");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(CoreDbTest, EndpointSecretsAreStoredSealedAndReadBackClear) {
  EndpointSpec spec = Endpoint("https://push.example.test/in", true);
  ASSERT_FALSE(db_->InsertEndpointSpec("u", spec).err);
  // Reads the column past the store, so the text is what the server really holds.
  const std::string stored = AdminOne("SELECT config_spec::text FROM endpoints");
  EXPECT_EQ(stored.find("p@ss-123"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("tok-xyz"), std::string::npos) << stored;
  // Shows that the secrets were replaced by marked sealed values and not merely dropped.
  EXPECT_NE(stored.find("peldor-siv1:"), std::string::npos) << stored;
  EXPECT_EQ(db_->GetEndpointSpecs().value["u"].at(0), spec);

  // A row written before encryption (unmarked clear values) reads back unchanged.
  Admin(kCoreDb, "INSERT INTO endpoints (config_spec, userid) VALUES ($1, 'legacy')",
        {R"({"uri":"http://127.0.0.1:8","port":80,"endpoint_name":"old","auth_data":{"basic_auth":)"
         R"({"username":"bob","password":"clear-pw"},"access_token":null},)"
         R"("push_data_format":"MORRANT","status":"ENABLED","status_reason":null})"});
  const EndpointSpec legacy = db_->GetEndpointSpecs().value["legacy"].at(0);
  // A value without the marker is taken as clear text and returned as it is.
  EXPECT_EQ(legacy.Config.AuthData->BasicAuth_->Password, "clear-pw");
  EXPECT_FALSE(legacy.Config.AuthData->AccessToken.has_value());

  // Updating rewrites the configuration sealed again.
  spec.Config.AuthData->BasicAuth_->Password = "n3w-pass";
  ASSERT_FALSE(db_->UpdateEndpointSpec("u", spec));
  // position gives 0 when the text does not occur, so the new password is not in the column in
  // clear.
  EXPECT_EQ(AdminOne("SELECT position('n3w-pass' in config_spec::text) FROM endpoints WHERE "
                     "userid = 'u'"),
            "0");
  EXPECT_EQ(db_->GetEndpointSpecs().value["u"].at(0), spec);
}

TEST_F(CoreDbTest, WithoutAKeySecretsAreNotStoredAndSealedRowsDoNotRead) {
  // Works on the same database as the shared handle, so each sees the rows of the other.
  std::unique_ptr<CoreDB> keyless = Open(kCoreDb, nullptr);
  EndpointSpec spec = Endpoint("http://127.0.0.1:5", true);
  auto [id, err] = keyless->InsertEndpointSpec("u", spec);
  EXPECT_EQ(id, 0);
  ASSERT_TRUE(err);
  // The error names the setting that is needed to store secrets.
  EXPECT_NE(err.Text().find("coredb-secret-key-file"), std::string::npos) << err.Text();
  EXPECT_EQ(AdminOne("SELECT count(*) FROM endpoints"), "0");

  // A configuration without secrets needs no key, so the same handle stores it.
  EndpointSpec plain = Endpoint("http://127.0.0.1:6");
  ASSERT_FALSE(keyless->InsertEndpointSpec("u", plain).err);
  // The id now names a stored row of this owner, so the update can only be refused for its
  // secrets.
  spec.Id = plain.Id;
  EXPECT_NE(keyless->UpdateEndpointSpec("u", spec).Text().find("coredb-secret-key-file"),
            std::string::npos);

  // A sealed row under no key, or another key, is a decoding failure.
  ASSERT_FALSE(db_->InsertEndpointSpec("u", spec).err);
  LogCapture log;
  // One sealed row is enough: the listing throws, although the plain row beside it could be read
  // without a key.
  EXPECT_THROW(keyless->GetEndpointSpecs(), base::Panic);
  std::unique_ptr<CoreDB> otherKey = Open(kCoreDb, TestCipher(0x11));
  EXPECT_THROW(otherKey->GetEndpointSpecs(), base::Panic);
  EXPECT_NE(log.Text().find("Json Unmarshal error: endpointSpec.Config"), std::string::npos);
  // The failure is logged, but the log must not contain the password.
  EXPECT_EQ(log.Text().find("p@ss-123"), std::string::npos);
  std::ignore = keyless->CloseCoreDB();
  std::ignore = otherKey->CloseCoreDB();
}

TEST_F(CoreDbTest, EndpointUpdatesAndDeletesAreScopedToTheOwner) {
  EndpointSpec mine = Endpoint("http://127.0.0.1:1");
  EndpointSpec theirs = Endpoint("http://127.0.0.1:2");
  ASSERT_FALSE(db_->InsertEndpointSpec("u", mine).err);
  ASSERT_FALSE(db_->InsertEndpointSpec("v", theirs).err);

  mine.Config.Name = "renamed";
  ASSERT_FALSE(db_->UpdateEndpointSpec("u", mine));
  EXPECT_EQ(db_->GetEndpointSpecs().value["u"].at(0).Config.Name, "renamed");
  // The row exists but belongs to v. The error is the same as for an id that does not exist, so
  // the caller cannot tell the two apart.
  EXPECT_TRUE(AsDbpq(db_->UpdateEndpointSpec("u", theirs))->IsRowIdNotPresent());
  EndpointSpec missing = mine;
  missing.Id = theirs.Id + 1000;
  EXPECT_TRUE(AsDbpq(db_->UpdateEndpointSpec("u", missing))->IsRowIdNotPresent());

  // Refused before any statement: a closed handle would otherwise report that it is closed.
  std::unique_ptr<CoreDB> closed = Open(kCoreDb);
  std::ignore = closed->CloseCoreDB();
  EndpointSpec low = mine;
  // 100 is the highest id refused and 101 the lowest accepted, so the pair fixes the limit from
  // both sides.
  low.Id = 100;
  EXPECT_EQ(closed->UpdateEndpointSpec("u", low).Text(), "DbpqError: Error: Bad input: ");
  low.Id = 101;
  // This id passes the check and the call gets as far as the closed handle, whose error is a
  // different one.
  EXPECT_NE(closed->UpdateEndpointSpec("u", low).Text(), "DbpqError: Error: Bad input: ");
  // The first id is good, but a single one below the limit refuses the whole list.
  const DbID lowIds[] = {mine.Id, 100};
  EXPECT_EQ(closed->DeleteEndpointSpecs("u", lowIds).err.Text(), "DbpqError: Error: Bad input: ");
  EXPECT_EQ(closed->DeleteEndpointSpecs("u", {}).err.Text(), "DbpqError: Error: Bad input: ");

  // b belongs to another owner: a is deleted, and the count is one short.
  const DbID both[] = {mine.Id, theirs.Id};
  auto [n, err] = db_->DeleteEndpointSpecs("u", both);
  // The deletion of the own row stands although an error is returned, so a caller must read the
  // count even then.
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(isDbpqErrorErr(err, kRowsAffectedUnexpectedText)) << err.Text();
  auto left = db_->GetEndpointSpecs().value;
  EXPECT_EQ(left.count("u"), 0u);
  EXPECT_EQ(left.at("v").size(), 1u);

  const DbID theirsOnly[] = {theirs.Id};
  EXPECT_EQ(db_->DeleteEndpointSpecs("v", theirsOnly).value, 1);
  // The row was deleted above, so the same endpoint can be stored again and receives its id from
  // the insert.
  ASSERT_FALSE(db_->InsertEndpointSpec("u", mine).err);
  EXPECT_EQ(db_->DeleteAllEndpointSpecs().value, 1);
}

TEST_F(CoreDbTest, DeepCopiesShareNothing) {
  EndpointSpec spec = Endpoint("http://127.0.0.1:1", true);
  ASSERT_FALSE(db_->InsertEndpointSpec("u", spec).err);
  EndpointSpec read = db_->GetEndpointSpecs().value["u"].at(0);
  EndpointSpec copy = read.DeepCopy();
  // Changes a value nested two levels down, where a shared object would show up in the original.
  copy.Config.AuthData->AccessToken = "other";
  EXPECT_EQ(read.Config.AuthData->AccessToken, "tok-xyz");
}

// The configuration row, on a database of its own.
class PeldorConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    // PostgreSQL has no CREATE DATABASE IF NOT EXISTS, so the catalogue is asked first. Both
    // statements run on the postgres database, because the wanted one may not exist yet.
    if (Admin("postgres", "SELECT 1 FROM pg_database WHERE datname = $1", {kConfigDb}).empty()) {
      // A database name cannot be passed as a parameter, so the constant is joined into the text.
      Admin("postgres", std::string("CREATE DATABASE ") + kConfigDb);
    }
    Admin(kConfigDb,
          "CREATE TABLE IF NOT EXISTS revision_history (id bigint GENERATED BY DEFAULT AS "
          "IDENTITY PRIMARY KEY, revision text NOT NULL, comment text NOT NULL DEFAULT '', "
          "created_ts timestamptz NOT NULL DEFAULT now(), json_etc text NOT NULL DEFAULT '{}')");
    // The database stays from run to run; the condition keeps repeated runs from adding further
    // rows.
    Admin(kConfigDb,
          "INSERT INTO revision_history (revision) SELECT 'cfg-test' WHERE NOT EXISTS (SELECT 1 "
          "FROM revision_history)");
    // The id is not generated, so each test states which row it writes.
    Admin(kConfigDb,
          "CREATE TABLE IF NOT EXISTS peldor_config (id bigint PRIMARY KEY, config jsonb NOT "
          "NULL, revision text NOT NULL DEFAULT '')");
    // Every test starts without a configuration row and inserts the one it needs.
    Admin(kConfigDb, "DELETE FROM peldor_config");
    db_ = Open(kConfigDb);
  }
  void TearDown() override {
    // The pointer is null when SetUp ended before opening the store.
    if (db_) std::ignore = db_->CloseCoreDB();
  }

  std::unique_ptr<CoreDB> db_;
};

// An empty JSON object must decode to the default configuration. The comparison also shows that
// the revision column, r0 here, is not copied into the result.
TEST_F(PeldorConfigTest, EmptyConfigReadsAsZerosAndWritesBack) {
  Admin(kConfigDb, "INSERT INTO peldor_config (id, config, revision) VALUES (1, '{}', 'r0')");
  auto [config, err] = db_->GetPeldorConfig();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(config, PeldorConfig{});
  ASSERT_FALSE(db_->UpdatePeldorConfig(config));
  auto rev = Admin(kConfigDb, "SELECT revision FROM peldor_config WHERE id = 1");
  ASSERT_EQ(rev.size(), 1u);
  // The update takes the revision from the configuration, where it is empty, so r0 is overwritten.
  EXPECT_EQ(rev[0], "");
}

// The revision goes to two places, the JSON document and its own column, and the query checks
// both. The sizes 1 << 30 and 1 << 29 appear in the JSON as 1073741824 and 536870912.
TEST_F(PeldorConfigTest, UpdateWritesTheWholeConfigurationAndItsRevision) {
  Admin(kConfigDb, "INSERT INTO peldor_config (id, config) VALUES (1, '{}')");
  PeldorConfig config{.Rev = "2.1",
                      .DefaultRetentionSec = 604800,
                      .TsdbSizeMaxBytes = 1 << 30,
                      .TsdbSizeWatermark = 1 << 29,
                      .MaxAllowedTTLforCollectAny = 42};
  ASSERT_FALSE(db_->UpdatePeldorConfig(config));
  EXPECT_EQ(db_->GetPeldorConfig().value, config);
  auto stored =
      Admin(kConfigDb, "SELECT config = $1::jsonb AND revision = '2.1' FROM peldor_config",
            {R"({"rev":"2.1","defaultRetentionSec":604800,"tsdbSizeMaxBytes":1073741824,)"
             R"("tsdbSizeWatermark":536870912,"maxAllowedTTLforCollectAny":42})"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], "t");
}

// The read finds an empty table. The update finds only row 2, while its statement names row 1; it
// returns no id, and that is reported as no rows.
TEST_F(PeldorConfigTest, WithoutRowOneBothAreNoRows) {
  EXPECT_TRUE(IsSqlNoRows(db_->GetPeldorConfig().err));
  Admin(kConfigDb, "INSERT INTO peldor_config (id, config) VALUES (2, '{}')");
  base::Error err = db_->UpdatePeldorConfig(PeldorConfig{.Rev = "x"});
  EXPECT_TRUE(IsSqlNoRows(err)) << err.Text();
}

TEST_F(PeldorConfigTest, UndecodableConfigRaisesAPanic) {
  // Valid JSON, so the jsonb column accepts it, but the revision is a number where the
  // configuration holds text.
  Admin(kConfigDb, "INSERT INTO peldor_config (id, config) VALUES (1, '{\"rev\": 5}')");
  EXPECT_THROW(db_->GetPeldorConfig(), base::Panic);
}

}  // namespace
}  // namespace peldor::dbs
