// The state store's handle against the test PostgreSQL: the ghost sweep at open and on demand,
// the gauges, the pool defaults and the deletion of all counters.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/errors/panic.h"
#include "base/metrics/registry.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_ghosts.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

// Seeds rows of the catalogue directly.
struct Seeder {
  DbpqOrTx& db;

  // The operator and parent are fixed, so key and type alone tell two seeded definitions apart,
  // and each pair can be seeded once per emptied table.
  int64_t Def(const std::string& key, const std::string& type) {
    return InsertId(db,
                    "INSERT INTO rsrc_id_def (key_,type_,query_ops,parent) VALUES "
                    "($1,$2,'EQUAL','') RETURNING id",
                    {key, type});
  }
  int64_t Schema(std::vector<int64_t> defs) {
    // Puts the ids in ascending order, so the same set of definitions gives the same array
    // whatever order the caller lists them in.
    std::sort(defs.begin(), defs.end());
    return InsertId(db, "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES ($1) RETURNING id",
                    {defs});
  }
  // The cid is bound once and used twice, so a seeded counter's metric equals its cid.
  int64_t Counter(const std::string& cid, int64_t rids) {
    return InsertId(db, "INSERT INTO counter (cid,rids,metric) VALUES ($1,$2,$1) RETURNING id",
                    {cid, rids});
  }
  int64_t Meta(int64_t counter, int64_t mid) {
    return InsertId(db,
                    "INSERT INTO counter_metadata (counter,mid,s_type,units,scale) VALUES "
                    "($1,$2,'RATE','PERCENT','ONE') RETURNING id",
                    {counter, mid});
  }
  int64_t Provider(const std::string& idValue) {
    return InsertId(db, "INSERT INTO provider (type_,id_value) VALUES ('HOST',$1) RETURNING id",
                    {idValue});
  }
  // Expects exactly one inserted row. The status is the same for every seeded link, as the sweep
  // looks only at whether a link exists.
  void Link(int64_t pid, int64_t meta) {
    auto [n, err] = db.exec(
        1,
        "INSERT INTO provider_x_cntrmeta (pid,counter_metadata,ed_status) VALUES ($1,$2,'CURRENT')",
        {pid, meta});
    EXPECT_FALSE(err) << err.Text();
  }
};

// What a seeded catalogue holds: one live counter with a linked edition, and one ghost of each
// kind placed where a careless sweep would take a live row with it.
struct Catalogue {
  // One id per seeded row, so that a test can name exactly which rows should be left in each
  // table.
  int64_t pid, defA, defB, defGhost, ridsLive, ridsGhost, cntrLive, cntrGhost, metaLive, metaGhost;
};

// Inserts the referenced rows first, because each later insert needs an id returned by an earlier
// one. The result is three definitions, two schemas, two counters, two metadata rows and one link;
// the counts expected in the tests below follow from these numbers.
Catalogue SeedWithGhosts(DbpqOrTx& db) {
  Seeder s{db};
  Catalogue c{};
  c.pid = s.Provider("host-1");
  c.defA = s.Def("vm", "VM");
  c.defB = s.Def("@self", "HOST");
  // Belongs to no schema, so only a sweep that reaches the last step removes it.
  c.defGhost = s.Def("nic", "NIC");
  c.ridsLive = s.Schema({c.defA, c.defB});
  c.ridsGhost = s.Schema({c.defA});  // its definition is also used by the live schema
  c.cntrLive = s.Counter("cpu", c.ridsLive);
  c.cntrGhost = s.Counter("mem", c.ridsLive);  // no metadata; shares the live schema
  c.metaLive = s.Meta(c.cntrLive, 1);
  c.metaGhost = s.Meta(c.cntrLive, 2);  // no link; its counter has a linked edition
  s.Link(c.pid, c.metaLive);
  return c;
}

int64_t Load(const teleCounter& c) { return c.load(); }

TEST(SttdbOpenPg, OpenSweepsTheGhostsAndRegistersTheGauges) {
  PELDOR_REQUIRE_PG();
  // Declared before the database handles, so it is destroyed after them and the lock is held until
  // they are gone.
  TestDbLock lock;
  PrepareOnce();
  auto plain = OpenPlain();
  // The counts below are exact, so rows left by an earlier test have to go before seeding.
  EmptyTables(*plain);
  const Catalogue c = SeedWithGhosts(*plain);

  // Has to exist before the store is opened, because the pool settings and the sweep are logged
  // during the opening.
  LogCapture logs;
  // Zero for each pool setting selects the default; the log line checked below shows them as 20
  // open connections, 10 idle ones and a lifetime of 3600 seconds.
  auto sttdb = OpenStateDb(ConnStr(), 0, 0, 0);
  telemetryOfStateDB& tele = sttdb->tele();
  // The one link is live, so no link is deleted. Each other kind loses its single ghost:
  // metaGhost, cntrGhost, ridsGhost and defGhost. Dropping ridsGhost frees no further definition,
  // because defA is still in the live schema.
  EXPECT_EQ(Load(tele.ghostPxCs), 0);
  EXPECT_EQ(Load(tele.ghostMetas), 1);
  EXPECT_EQ(Load(tele.ghostCntrs), 1);
  EXPECT_EQ(Load(tele.ghostRidss), 1);
  EXPECT_EQ(Load(tele.ghostRiddefs), 1);

  // Reads through the plain handle, so what survived is judged from the tables themselves and not
  // through the handle under test.
  const auto ids = [&](const std::string& sql) {
    std::vector<int64_t> out;
    EXPECT_FALSE(plain->query(
        [&](const Scanner& row) {
          int64_t v = 0;
          base::Error e = row.Scan(&v);
          out.push_back(v);
          return e;
        },
        sql));
    return out;
  };
  EXPECT_EQ(ids("SELECT id FROM counter_metadata ORDER BY id"), std::vector<int64_t>{c.metaLive});
  EXPECT_EQ(ids("SELECT id FROM counter ORDER BY id"), std::vector<int64_t>{c.cntrLive});
  EXPECT_EQ(ids("SELECT id FROM rsrc_id_schema ORDER BY id"), std::vector<int64_t>{c.ridsLive});
  // Two definitions survive, listed in id order, which is the order of their seeding.
  EXPECT_EQ(ids("SELECT id FROM rsrc_id_def ORDER BY id"), (std::vector<int64_t>{c.defA, c.defB}));
  EXPECT_EQ(Count(*plain, "provider_x_cntrmeta"), 1);

  const std::string text = logs.Text();
  EXPECT_NE(
      text.find(
          R"x(StateDB pool config	{"Peldor": "MVP", "maxOpenConns": 20, "maxIdleConns": 10, "maxConnLifetimeSecs": 3600})x"),
      std::string::npos)
      << text;
  // This is the message of the last deletion, so finding it shows that the sweep ran through to
  // the definitions.
  EXPECT_NE(text.find("delete(RIDDEF-rows)"), std::string::npos) << text;

  // Checks only that opening the store has put these names into the default registry, not what the
  // gauges read.
  const char* gauges[] = {
      "sttdb:upsertStatsCounterOptimist:total",
      "sttdb:upsertStatsCounterOptimist:ridsTry",
      "sttdb:upsertStatsCounterOptimist:assert",
      "sttdb:upsertStatsCounterOptimist:metas2del",
      "sttdb:upsertStatsCounterOptimist:eqOkBingo",
      "sttdb:upsertStatsCounterOptimist:diffMetasAny",
      "sttdb:upsertStatsCounterOptimist:eqMetasAny",
      "sttdb:upsertStatsCounterOptimist:diffEditions",
      "sttdb:upsertStatsCounter:total",
      "sttdb:upsertStatsCounter:safePathOk",
      "sttdb:upsertStatsCounter:safePathErr",
      "sttdb:upsertStatsCounter:badCounter",
      "sttdb:upsertStatsCounter:badProvider",
      "sttdb:upsertStatsCounter:optimistOk",
      "sttdb:upsertStatsCounter:opportunistOk",
      "sttdb:upsertStatsCounter:safeTotal",
      "sttdb:ghostPxCs",
      "sttdb:ghostMetas",
      "sttdb:ghostCntrs",
      "sttdb:ghostRidss",
      "sttdb:ghostRiddefs",
  };
  for (const char* name : gauges) {
    EXPECT_TRUE(base::metrics::DefaultRegistry().Lookup(name).has_value()) << name;
  }
  std::ignore = sttdb->CloseSttDB();
}

TEST(SttdbOpenPg, AFailingSweepAtOpenPanics) {
  PELDOR_REQUIRE_PG();
  // The core database has a revision but none of the catalogue's tables: the sweep's first
  // statement fails, and nothing there is changed.
  const std::string coredb =
      peldor::testing::TestPgConnString("peldor_coredb") + " search_path=peldor_coredb_schema";
  LogCapture logs;
  try {
    // The result is not kept, because the call is expected to leave by a panic; the next line is
    // reached only if it does not.
    OpenStateDb(coredb, 1, 0, 1);
    ADD_FAILURE() << "no panic";
  } catch (const base::Panic& p) {
    // The panic carries just the fixed message. The database error behind it is found in the log.
    EXPECT_EQ(p.Text(), "Call to deletePxCrowsAndGhosts() failed");
  }
  const std::string text = logs.Text();
  EXPECT_NE(text.find("PANIC"), std::string::npos) << text;
  // 42P01 is PostgreSQL's code for an undefined table. The expected text stops right after it, so
  // the server's own wording is not pinned.
  EXPECT_NE(
      text.find(
          R"x(Call to deletePxCrowsAndGhosts() failed	{"Peldor": "MVP", "error": "DbpqError: Could not exec/query: SQLSTATE 42P01)x"),
      std::string::npos)
      << text;
  // The metadata deletion is the first statement to run, as the sweep at open has no list of links
  // to delete.
  EXPECT_NE(text.find("delete(CM-rows)"), std::string::npos) << text;
}

// On a closed handle every statement fails and the access layer logs its text, which shows the
// statements each operation sends.
TEST_F(SttdbPg, StatementTexts) {
  ASSERT_FALSE(sttdb_->CloseSttDB());
  LogCapture logs;
  Provider p;
  p.RsrcId = {"HOST", "host-1", "moid"};
  EXPECT_TRUE(sttdb_->InsertProvider(p));
  EXPECT_TRUE(sttdb_->GetProviders().err);
  EXPECT_TRUE(sttdb_->GetProvider(&p.RsrcId).err);
  EXPECT_TRUE(sttdb_->GetProviderById(7).err);
  EXPECT_TRUE(sttdb_->UpdateProviderTrackingSn(7, 1));
  EXPECT_TRUE(sttdb_->UpdateProviderMetadata(7, "{}"));
  // Two ids, so that the expected statement shows how the IN list grows: ($1,$2).
  const std::vector<DbID> ids = {7, 8};
  EXPECT_TRUE(sttdb_->DeleteProviders(ids).err);
  EXPECT_TRUE(sttdb_->DeleteAllProviders().err);
  EXPECT_TRUE(sttdb_->DeleteAllCounters().err);
  EXPECT_TRUE(sttdb_->GetRidsById(7).err);
  PrvdrQrySmry s{.ProviderId = 7, .QueryId = "q", .IntervalSecs = 20};
  EXPECT_TRUE(sttdb_->UpsertPrvdrQsmry(&s).err);
  // A pid of 0 adds no condition, and neither does an empty query id. The two calls therefore give
  // one statement filtered by query_id and one without a WHERE.
  EXPECT_TRUE(sttdb_->SelectPrvdrQsmry(0, "q").err);
  EXPECT_TRUE(sttdb_->SelectPrvdrQsmry(0, "").err);
  EXPECT_TRUE(sttdb_->DeletePrvdrQsmry(7, "q"));
  statsprovider::ResourceIDDef def;
  // Two definitions of four columns each show the numbering $1 to $8. PostgreSQL would reject two
  // equal rows in one ON CONFLICT DO UPDATE, but on the closed handle the statement is only
  // logged.
  EXPECT_TRUE(upsertRids(sttdb_->getDbpq(), {def, def}).err);

  // The column lists are shared by several expected statements, so a new column in either table is
  // added here once.
  const std::string cols =
      "p.id,p.type_,p.id_value,p.scheme,p.source_directory,p.metadata,p.metadata_ts,"
      "p.tracking_sn,p.tracking_sn_ts";
  const std::string qcols =
      "prvdrqsmry.id,prvdrqsmry.provider_id,prvdrqsmry.query_id,prvdrqsmry.interval_millis,"
      "prvdrqsmry.hash,prvdrqsmry.acqSpecIDs";
  const std::string statements[] = {
      "INSERT INTO provider AS p (type_,id_value,scheme,source_directory,metadata) VALUES "
      "($1,$2,$3,$4,$5) RETURNING id",
      "SELECT " + cols + " FROM provider p ORDER BY type_,scheme,id_value",
      "SELECT " + cols + " FROM provider p WHERE type_=$1 AND id_value=$2 AND scheme=$3",
      "SELECT " + cols + " FROM provider p WHERE id=$1",
      "UPDATE provider SET tracking_sn=$2 WHERE id=$1",
      "UPDATE provider SET metadata=$2 WHERE id=$1",
      "DELETE FROM provider p WHERE p.id IN ($1,$2)",
      "DELETE FROM provider p",
      "DELETE FROM counter c",
      "SELECT rd.id,rd.key_,rd.type_,rd.query_ops,rd.parent FROM rsrc_id_def rd WHERE rd.id IN "
      "(SELECT UNNEST(rsrc_id_defs) FROM rsrc_id_schema rs WHERE rs.id=$1)",
      "INSERT INTO provider_query_summary AS prvdrqsmry "
      "(provider_id,query_id,interval_millis,hash,acqSpecIDs) VALUES ($1,$2,$3,$4,$5) ON "
      "CONFLICT (provider_id,query_id) DO UPDATE SET "
      "provider_id=$1,query_id=$2,interval_millis=$3,hash=$4,acqSpecIDs=$5 RETURNING id",
      "SELECT " + qcols + " FROM provider_query_summary prvdrqsmry WHERE query_id=$1",
      "SELECT " + qcols + " FROM provider_query_summary prvdrqsmry",
      "DELETE FROM provider_query_summary prvdrqsmry WHERE provider_id=$1 AND query_id=$2",
      "INSERT INTO rsrc_id_def AS rd (key_,type_,query_ops,parent) VALUES "
      "($1,$2,$3,$4),($5,$6,$7,$8) ON CONFLICT (key_,type_,query_ops,parent) DO UPDATE SET "
      "devnull=",
  };
  const std::string text = logs.Text();
  for (const std::string& sql : statements) {
    // No closing quote is searched for, so an entry needs to match only the start of a logged
    // statement. That lets the last one end at "devnull=".
    EXPECT_NE(text.find(R"("sqlcmd": ")" + sql), std::string::npos) << sql << "\n" << text;
  }
  // The two numbers set the ids received against the definitions sent: none came back for two.
  EXPECT_NE(
      text.find(
          R"x(upsertRids() issue !!!	{"Peldor": "MVP", "len(int64s.vals)": 0, "lenRiddefs": 2, "error": )x"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(R"x(Error while deleting all counters	{"Peldor": "MVP", "err": )x"),
            std::string::npos)
      << text;
}

TEST_F(SttdbPg, HandleFacts) {
  EXPECT_EQ(sttdb_->GetStateDatastoreHealth(), "HealthStatus_HEALTHY");
  // The revision is read again over the plain connection, giving a value that does not come from
  // the handle being checked.
  auto [revision, err] = getCurrentRevision(*plain_);
  ASSERT_FALSE(err);
  EXPECT_EQ(sttdb_->GetStateDBRevision(), revision);
  EXPECT_EQ(sttdb_->GetPortOfStateDb(), getPortFromConnStr(ConnStr()));
  // Rules out that the two ports above agree merely because both are zero.
  EXPECT_GT(sttdb_->GetPortOfStateDb(), 0);
}

TEST_F(SttdbPg, SweepStopsAtAShortLinkDeletion) {
  const Catalogue c = SeedWithGhosts(*plain_);
  telemetryOfStateDB tele;
  // The second id has no link, so two rows are expected and only one is deleted.
  const std::vector<DbID> metas = {c.metaLive, 999999};
  base::Error err = deletePxCrowsAndGhosts(*plain_, c.pid, metas, false, false, tele);
  ASSERT_TRUE(err);
  EXPECT_TRUE(isDbpqErrorErr(err, kRowsAffectedUnexpectedText)) << err.Text();
  // The deleted link is counted although the step failed. The sweep runs here outside a
  // transaction, so the deletion also stays in the table, as the next check shows.
  EXPECT_EQ(Load(tele.ghostPxCs), 1);
  EXPECT_EQ(Count(*plain_, "provider_x_cntrmeta"), 0);
  // Orders 2 to 5 did not run: the ghosts are all still there.
  EXPECT_EQ(Load(tele.ghostMetas), 0);
  // Both metadata rows remain, even metaLive, which has just lost its only link.
  EXPECT_EQ(Count(*plain_, "counter_metadata"), 2);
}

TEST_F(SttdbPg, SweepFlagsChooseHowFarItGoes) {
  struct Case {
    const char* name;
    bool dropLink;  // the provider's link to the live edition is passed as stale
    bool isForceCM;
    int64_t pxcs, metas, cntrs, ridss, riddefs;
  };
  // With the stale link gone, metaLive and metaGhost both lack links, so two metadata rows are
  // deleted, and without a flag the sweep stops there. With isForceCM it goes on: both counters
  // have lost their metadata, then both schemas their counters, and then all three definitions are
  // free. In the first case metaGhost stays, because nothing starts the sweep.
  const Case cases[] = {
      // Nothing asked, nothing deleted.
      {"no links, no force", false, false, 0, 0, 0, 0, 0},
      // The selection step: the stale link and the metadata rows left without links, no more.
      {"stale link", true, false, 1, 2, 0, 0, 0},
      // Deleting a counter: metadata, then the counters, schemas and definitions that fall free.
      {"force CM", true, true, 1, 2, 2, 2, 3},
  };
  for (const Case& k : cases) {
    // Every case begins with the same seeded rows and fresh telemetry, so its counts owe nothing
    // to the case before.
    EmptyTables(*plain_);
    const Catalogue c = SeedWithGhosts(*plain_);
    telemetryOfStateDB tele;
    std::vector<DbID> metas;
    if (k.dropLink) metas.push_back(c.metaLive);
    // isForceAll stays false in all cases, so each further step has to be earned by the step
    // before it.
    ASSERT_FALSE(deletePxCrowsAndGhosts(*plain_, c.pid, metas, false, k.isForceCM, tele)) << k.name;
    EXPECT_EQ(Load(tele.ghostPxCs), k.pxcs) << k.name;
    EXPECT_EQ(Load(tele.ghostMetas), k.metas) << k.name;
    EXPECT_EQ(Load(tele.ghostCntrs), k.cntrs) << k.name;
    EXPECT_EQ(Load(tele.ghostRidss), k.ridss) << k.name;
    EXPECT_EQ(Load(tele.ghostRiddefs), k.riddefs) << k.name;
  }
}

TEST_F(SttdbPg, SweepLogsItsStatements) {
  const Catalogue c = SeedWithGhosts(*plain_);
  LogCapture logs;
  telemetryOfStateDB tele;
  const std::vector<DbID> metas = {c.metaLive};
  ASSERT_FALSE(deletePxCrowsAndGhosts(*plain_, c.pid, metas, false, false, tele));
  const std::string text = logs.Text();
  // The double blanks around AND belong to the statement text and must be kept for the match.
  EXPECT_NE(
      text.find(
          R"x(delete(PxC-rows)	{"Peldor": "MVP", "deleted": 1, "expected": 1, "sqlcmd": "DELETE FROM provider_x_cntrmeta pc WHERE pid=$1  AND  counter_metadata IN ($2)"})x"),
      std::string::npos)
      << text;
  // Two rows, as the edition whose link was just deleted goes together with the one seeded without
  // a link.
  EXPECT_NE(
      text.find(
          R"x(delete(CM-rows)	{"Peldor": "MVP", "deleted": 2, "sqlcmd": "DELETE FROM counter_metadata cm WHERE 0=(SELECT COUNT(*) FROM provider_x_cntrmeta pc WHERE counter_metadata=cm.id)"})x"),
      std::string::npos)
      << text;
}

TEST_F(SttdbPg, DeleteAllCounters) {
  // An empty catalogue is not an error; the call reports zero deleted counters.
  auto [none, err0] = sttdb_->DeleteAllCounters();
  EXPECT_FALSE(err0);
  EXPECT_EQ(none, 0);

  SeedWithGhosts(*plain_);
  auto [n, err] = sttdb_->DeleteAllCounters();
  ASSERT_FALSE(err) << err.Text();
  // The result counts counters only, cntrLive and cntrGhost, and not the rows removed from the
  // other tables.
  EXPECT_EQ(n, 2);
  // The clean-up covers the whole store: defGhost, which belonged to no counter at all, is gone as
  // well.
  for (const char* table :
       {"counter", "counter_metadata", "provider_x_cntrmeta", "rsrc_id_schema", "rsrc_id_def"}) {
    EXPECT_EQ(Count(*plain_, table), 0) << table;
  }
  // Providers do not depend on counters, so the seeded one stays although its link is gone.
  EXPECT_EQ(Count(*plain_, "provider"), 1);
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
