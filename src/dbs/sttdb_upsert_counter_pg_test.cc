// The counter upsert and counter deletion against the test PostgreSQL, read through the state
// store's gauges (the handle's own record, by the gauges' exported names) and through a count of
// the write statements that reach the catalogue's tables.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_catalogue_test_util.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

using Gauges = std::map<std::string, int64_t>;

// The gauges of the state store, by the names they are exported under.
Gauges ReadGauges(const telemetryOfStateDB& t) {
  // Each gauge is loaded on its own, so the map is not one atomic snapshot. The tests read it on
  // their own thread before and after a call, when no upsert of theirs is running.
  const telemetryUpsertStatsCounter& u = t.upsertSC;
  const telemetryUpsertStatsCounterOptimist& o = u.optim;
  return {
      {"sttdb:upsertStatsCounterOptimist:total", o.total.load()},
      {"sttdb:upsertStatsCounterOptimist:ridsTry", o.ridsTry.load()},
      {"sttdb:upsertStatsCounterOptimist:assert", o.assert_.load()},
      {"sttdb:upsertStatsCounterOptimist:metas2del", o.metas2del.load()},
      {"sttdb:upsertStatsCounterOptimist:eqOkBingo", o.eqOkBingo.load()},
      {"sttdb:upsertStatsCounterOptimist:diffMetasAny", o.diffMetasAny.load()},
      {"sttdb:upsertStatsCounterOptimist:eqMetasAny", o.eqMetasAny.load()},
      {"sttdb:upsertStatsCounterOptimist:diffEditions", o.diffEditions.load()},
      {"sttdb:upsertStatsCounter:total", u.total.load()},
      {"sttdb:upsertStatsCounter:safePathOk", u.safePathOk.load()},
      {"sttdb:upsertStatsCounter:safePathErr", u.safePathErr.load()},
      {"sttdb:upsertStatsCounter:badCounter", u.cntBadCntr.load()},
      {"sttdb:upsertStatsCounter:badProvider", u.cntBadPrvdr.load()},
      {"sttdb:upsertStatsCounter:optimistOk", u.optimistOk.load()},
      {"sttdb:upsertStatsCounter:opportunistOk", u.opportunistOk.load()},
      {"sttdb:upsertStatsCounter:safeTotal", u.safeTotal.load()},
      {"sttdb:ghostPxCs", t.ghostPxCs.load()},
      {"sttdb:ghostMetas", t.ghostMetas.load()},
      {"sttdb:ghostCntrs", t.ghostCntrs.load()},
      {"sttdb:ghostRidss", t.ghostRidss.load()},
      {"sttdb:ghostRiddefs", t.ghostRiddefs.load()},
  };
}

// The gauges that moved, with how far.
Gauges Moved(const Gauges& before, const Gauges& after) {
  // Both maps must come from ReadGauges, which fills one fixed set of names; before.at() throws on
  // a name it lacks. A gauge going from 4 to 5 gives an entry of 1, and one that stood still gives
  // no entry. Comparing the result with a whole expected map therefore also checks that no other
  // gauge moved.
  Gauges out;
  for (const auto& [name, v] : after) {
    if (v != before.at(name)) out[name] = v - before.at(name);
  }
  return out;
}

// Counts every INSERT and UPDATE statement on the catalogue's tables, whatever rows it touches and
// whether or not its transaction commits (a sequence does not roll back), by statement-level
// triggers that live as long as this object.
class WriteStatements {
 public:
  // The order matters: the triggers need the function, and the function needs the sequence as soon
  // as a write fires it. The sequence may already exist and keep its old value, so counts are only
  // meaningful as differences between two readings.
  explicit WriteStatements(DbpqOrTx& db) : db_(db) {
    Exec("CREATE SEQUENCE IF NOT EXISTS zz_test_write_statements");
    // The sequence name carries its schema because nextval() resolves the text when the trigger
    // fires, under the search path of whichever session is writing. PostgreSQL ignores the return
    // value of an AFTER statement trigger, so NULL does not cancel the write.
    Exec(
        "CREATE OR REPLACE FUNCTION zz_test_count_write_statement() RETURNS trigger LANGUAGE "
        "plpgsql AS $$ BEGIN PERFORM nextval('" +
        Schema() + ".zz_test_write_statements'); RETURN NULL; END $$");
    for (const char* t : kTables) {
      Exec(std::string("CREATE OR REPLACE TRIGGER zz_test_count_write_statement AFTER INSERT OR "
                       "UPDATE ON ") +
           t + " FOR EACH STATEMENT EXECUTE FUNCTION zz_test_count_write_statement()");
    }
  }
  // The triggers go first, because PostgreSQL refuses to drop a function that a trigger still
  // uses. The sequence goes last: without it, a write that fired a remaining trigger would fail
  // inside nextval().
  ~WriteStatements() {
    for (const char* t : kTables) {
      Exec(std::string("DROP TRIGGER IF EXISTS zz_test_count_write_statement ON ") + t);
    }
    Exec("DROP FUNCTION IF EXISTS zz_test_count_write_statement()");
    Exec("DROP SEQUENCE IF EXISTS zz_test_write_statements");
  }
  WriteStatements(const WriteStatements&) = delete;
  WriteStatements& operator=(const WriteStatements&) = delete;

  // Statements counted so far (an INSERT ... ON CONFLICT DO UPDATE counts twice).
  int64_t Count() {
    // A fresh sequence already shows last_value 1 with is_called false, and after the first
    // nextval() it shows 1 with is_called true. The CASE tells the two apart, giving 0 and then 1.
    scannerInt64 s;
    base::Error err = db_.queryRow(
        [&](const Scanner& row) { return s.scan(row); },
        "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM zz_test_write_statements");
    EXPECT_FALSE(err) << err.Text();
    return s.val;
  }

 private:
  // The provider table is not listed, so a write to it does not count. A DELETE does not count on
  // any of these tables either, as the triggers fire on INSERT and UPDATE.
  static constexpr const char* kTables[] = {"rsrc_id_def", "rsrc_id_schema", "counter",
                                            "counter_metadata", "provider_x_cntrmeta"};
  std::string Schema() {
    // The sequence is created without a schema name, which places it in the current schema, so
    // this is the name the trigger function has to use.
    std::string schema;
    base::Error err = db_.queryRow([&](const Scanner& row) { return row.Scan(&schema); },
                                   "SELECT current_schema");
    EXPECT_FALSE(err) << err.Text();
    return schema;
  }
  // A failure is recorded but does not stop the caller, so the destructor still tries to drop the
  // remaining objects after one drop has failed.
  void Exec(const std::string& sql) {
    auto [n, err] = db_.exec(0, sql);
    EXPECT_FALSE(err) << sql << ": " << err.Text();
  }
  // Not owned: the handle must outlive this object, whose destructor still runs SQL through it.
  DbpqOrTx& db_;
};

// Makes the server refuse the rows of a table that meet a condition, for as long as it lives.
class RefusedRows {
 public:
  // The condition is pasted into the trigger's WHEN clause and names the incoming row as NEW. The
  // trigger and its function have fixed names, so only one object should live at a time: a second
  // would share the function, which cannot be dropped while the other's trigger uses it.
  RefusedRows(DbpqOrTx& db, std::string table, const std::string& when)
      : db_(db), table_(std::move(table)) {
    // RAISE EXCEPTION without an explicit code reports SQLSTATE P0001, which the tests use to
    // recognise this refusal. The exception leaves the function, so it needs no RETURN.
    Exec(
        "CREATE OR REPLACE FUNCTION zz_test_refuse_row() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN RAISE EXCEPTION 'row refused by the test'; END $$");
    Exec("CREATE OR REPLACE TRIGGER zz_test_refuse_row BEFORE INSERT ON " + table_ +
         " FOR EACH ROW WHEN (" + when + ") EXECUTE FUNCTION zz_test_refuse_row()");
  }
  ~RefusedRows() {
    // The trigger has to go before the function it calls, or the second drop is refused.
    Exec("DROP TRIGGER IF EXISTS zz_test_refuse_row ON " + table_);
    Exec("DROP FUNCTION IF EXISTS zz_test_refuse_row()");
  }
  RefusedRows(const RefusedRows&) = delete;
  RefusedRows& operator=(const RefusedRows&) = delete;

 private:
  void Exec(const std::string& sql) {
    auto [n, err] = db_.exec(0, sql);
    EXPECT_FALSE(err) << sql << ": " << err.Text();
  }
  DbpqOrTx& db_;
  std::string table_;
};

// The schema has two definitions, a root and a child that names it as parent, so storing this
// counter alone gives two definition rows and one schema row. The editions are passed on
// unchecked, which lets tests build lists that are empty, too long or contain duplicates.
statsprovider::StatsCounter Cpu(std::vector<statsprovider::CounterMetadata> editions) {
  return NewCounter("cpu.usage", "cpu.usage.average",
                    {Def("@self", "HOST"), Def("vm", "VM", "@self")}, std::move(editions));
}

// The tests call the store through sttdb_ and run their own SQL through plain_: row counts,
// triggers and deletions behind the store's back.
class SttdbUpsertPg : public SttdbPg {
 protected:
  DbID NewProvider(const std::string& idValue) { return NewHostProvider(*sttdb_, idValue); }
  int64_t Rows(const std::string& table) { return Count(*plain_, table); }
  // The provider's links to the counter: metadata mid -> status.
  std::map<int64_t, std::string> Links(DbID pid, DbID cntrId) {
    // The result is keyed by mid alone, so two links with the same mid would leave one entry, the
    // last one read.
    auto [metas, err] = sttdb_->SelectCounterMetadata(true, pid, cntrId, 0, "", "");
    EXPECT_FALSE(err) << err.Text();
    std::map<int64_t, std::string> out;
    for (const CounterMetadata& m : metas) out[m.MID] = m.EdStatus.str();
    return out;
  }
};

// The steps run against one store and each starts from what the earlier ones left, so they cannot
// be reordered or run alone. Each checks the returned id, the gauges, the write statements and the
// provider's links.
TEST_F(SttdbUpsertPg, ScenarioReadThroughTheGauges) {
  const DbID p1 = NewProvider("host-1");
  const DbID p2 = NewProvider("host-2");
  WriteStatements writes(*plain_);

  // The moved gauges must match exactly: a gauge that changes without being listed fails the step
  // just as a missing one does.
  struct Step {
    const char* name;
    DbID pid;
    statsprovider::StatsCounter counter;
    Gauges moved;
    bool writesNothing;
    const char* logged;                    // a record the step must log, or empty
    std::map<int64_t, std::string> links;  // the provider's links afterwards
  };
  // The path follows from what is linked already. A changed status needs only links, as does
  // provider 2's first report, because provider 1 already links both editions. Edition 3 is linked
  // by nobody, so that report takes the safe path. When provider 1 drops edition 1, provider 2
  // still holds it and one link goes; when provider 2 drops it too, the metadata row goes as well.
  const Step steps[] = {
      {"a new counter",
       p1,
       Cpu({Edition(1), Edition(2)}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:ridsTry", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:safeTotal", 1},
        {"sttdb:upsertStatsCounter:safePathOk", 1}},
       false,
       "Opportunist-path: Input insufficient",
       {{1, "CURRENT"}, {2, "CURRENT"}}},
      {"the same counter again",
       p1,
       Cpu({Edition(1), Edition(2)}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:eqOkBingo", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:optimistOk", 1}},
       true,
       "",
       {{1, "CURRENT"}, {2, "CURRENT"}}},
      {"one edition's status changed",
       p1,
       Cpu({Edition(1), Edition(2, "DEPRECATED")}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:diffEditions", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:opportunistOk", 1}},
       false,
       "",
       {{1, "CURRENT"}, {2, "DEPRECATED"}}},
      {"a second provider with the same editions",
       p2,
       Cpu({Edition(1), Edition(2)}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:eqMetasAny", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:opportunistOk", 1}},
       false,
       "",
       {{1, "CURRENT"}, {2, "CURRENT"}}},
      {"a new edition",
       p1,
       Cpu({Edition(1), Edition(2, "DEPRECATED"), Edition(3)}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:diffMetasAny", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:safeTotal", 1},
        {"sttdb:upsertStatsCounter:safePathOk", 1}},
       false,
       "",
       {{1, "CURRENT"}, {2, "DEPRECATED"}, {3, "CURRENT"}}},
      // Provider 2 still links edition 1: only the link goes.
      {"the first provider stops reporting edition 1",
       p1,
       Cpu({Edition(2, "DEPRECATED"), Edition(3)}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:metas2del", 1},
        {"sttdb:ghostPxCs", 1},
        {"sttdb:upsertStatsCounterOptimist:diffEditions", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:opportunistOk", 1}},
       false,
       "",
       {{2, "DEPRECATED"}, {3, "CURRENT"}}},
      // Nobody links edition 1 any more: its metadata row goes too, the counter stays.
      {"the second provider stops reporting edition 1",
       p2,
       Cpu({Edition(2)}),
       {{"sttdb:upsertStatsCounterOptimist:total", 1},
        {"sttdb:upsertStatsCounterOptimist:metas2del", 1},
        {"sttdb:ghostPxCs", 1},
        {"sttdb:ghostMetas", 1},
        {"sttdb:upsertStatsCounterOptimist:diffEditions", 1},
        {"sttdb:upsertStatsCounter:total", 1},
        {"sttdb:upsertStatsCounter:opportunistOk", 1}},
       false,
       "",
       {{2, "CURRENT"}}},
  };

  // Filled by the first step; every later step must return the same id, which shows that the
  // counter's row is reused and not replaced.
  DbID cntrId = 0;
  for (const Step& s : steps) {
    // Created anew for each step, so that a record logged by an earlier step cannot satisfy this
    // step's check.
    LogCapture logs;
    const Gauges before = ReadGauges(sttdb_->tele());
    const int64_t writesBefore = writes.Count();
    auto [id, err] = sttdb_->UpsertStatsCounter(s.pid, s.counter);
    // A failed step ends the test, since the later steps build on its rows.
    ASSERT_FALSE(err) << s.name << ": " << err.Text();
    if (cntrId == 0) cntrId = id;
    EXPECT_GT(id, 0) << s.name;
    EXPECT_EQ(id, cntrId) << s.name;
    EXPECT_EQ(Moved(before, ReadGauges(sttdb_->tele())), s.moved) << s.name;
    // The triggers fire even for statements that touch no row, so an equal count means that no
    // INSERT or UPDATE reached these tables, not merely that no value changed. The steps that drop
    // an edition pass the other branch through their link upsert, because deletions are not
    // counted.
    if (s.writesNothing) {
      EXPECT_EQ(writes.Count(), writesBefore) << s.name;
    } else {
      EXPECT_GT(writes.Count(), writesBefore) << s.name;
    }
    // An empty text means that the log is not checked, not that the step must log nothing.
    if (*s.logged != '\0') {
      EXPECT_NE(logs.Text().find(s.logged), std::string::npos) << s.name << "\n" << logs.Text();
    }
    EXPECT_EQ(Links(s.pid, cntrId), s.links) << s.name;
  }
  // One counter is left with three links: provider 1 to editions 2 and 3, and provider 2 to
  // edition 2.
  EXPECT_EQ(Rows("counter"), 1);
  EXPECT_EQ(Rows("provider_x_cntrmeta"), 3);
  auto [left, err] = sttdb_->SelectCidMids("cpu.usage", "", {});
  ASSERT_FALSE(err) << err.Text();
  std::vector<int64_t> mids;
  for (const auto& [metaId, cm] : left) mids.push_back(cm.MID);
  // Edition 1 must be absent, as its metadata row went with its last link.
  EXPECT_EQ(mids, (std::vector<int64_t>{2, 3}));
}

// These calls are turned away before the stored counter is compared with the report, so none of
// the optimist gauges may move, not even their total.
TEST_F(SttdbUpsertPg, RefusedCalls) {
  const DbID p1 = NewProvider("host-1");
  statsprovider::StatsCounter noEditions = Cpu({});
  statsprovider::StatsCounter tooManyEditions = Cpu({});
  // One edition over the limit, with distinct mids, so that the length is the only thing wrong
  // with the list.
  for (int mid = 1; mid <= statsprovider::maxLenMetas + 1; ++mid) {
    tooManyEditions.Metadata.push_back(Edition(mid));
  }
  struct Case {
    const char* name;
    DbID pid;
    statsprovider::StatsCounter counter;
    std::string_view code;
    const char* gauge;
    const char* logged;
  };
  // The last case uses an id that is not zero and so passes the input check, but lies far beyond
  // the one provider just stored. It therefore reaches the provider lookup and gets a different
  // code and gauge from the first three.
  const Case cases[] = {
      {"provider id 0", 0, Cpu({Edition(1)}), kCodeBadInput, "sttdb:upsertStatsCounter:badCounter",
       ""},
      {"no editions", p1, noEditions, kCodeBadInput, "sttdb:upsertStatsCounter:badCounter", ""},
      {"more editions than allowed", p1, tooManyEditions, kCodeBadInput,
       "sttdb:upsertStatsCounter:badCounter", ""},
      {"a provider not stored", p1 + 1000, Cpu({Edition(1)}), kCodeRowIdNotPresent,
       "sttdb:upsertStatsCounter:badProvider",
       R"x(Provider not found	{"Peldor": "MVP", "PID": )x"},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    const Gauges before = ReadGauges(sttdb_->tele());
    auto [id, err] = sttdb_->UpsertStatsCounter(c.pid, c.counter);
    EXPECT_EQ(id, 0) << c.name;
    const DbpqError* e = err.As<DbpqError>();
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->code, c.code) << c.name;
    // The call is counted in the total even though it was refused, and exactly one reason gauge
    // moves with it.
    EXPECT_EQ(Moved(before, ReadGauges(sttdb_->tele())),
              (Gauges{{"sttdb:upsertStatsCounter:total", 1}, {c.gauge, 1}}))
        << c.name;
    if (*c.logged != '\0') {
      EXPECT_NE(logs.Text().find(c.logged), std::string::npos) << c.name << "\n" << logs.Text();
    }
  }
  EXPECT_EQ(Rows("counter"), 0);
}

// A failure at any statement of the transaction stores nothing of the call.
TEST_F(SttdbUpsertPg, AFailingSafePathStoresNothing) {
  // The cases fail at successively later statements: definitions, counter, editions, links. The
  // later the failure, the more rows the rollback has to remove. Each case must leave the tables
  // empty, which is also why each one starts as a new counter and moves ridsTry.
  const DbID p1 = NewProvider("host-1");
  statsprovider::StatsCounter refusedDef = Cpu({Edition(1)});
  // This is the third definition of the schema. With four columns each, the expected statement
  // runs to $12, and the one refused row must take the other two down with it.
  refusedDef.RsrcIDSchema.push_back(Def("refused", "NIC"));
  statsprovider::StatsCounter refusedCounter = Cpu({Edition(1)});
  refusedCounter.Cid = "refused.counter";
  // The expected statement is only the beginning of the SQL text, cut off where the rest does not
  // matter to the test. A null table installs no trigger, for the case where the server rejects
  // the statement by itself.
  struct Case {
    const char* name;
    statsprovider::StatsCounter counter;
    const char* table;  // refuses rows meeting `when`, if set
    const char* when;
    const char* sqlstate;
    const char* logged;
    const char* statement;
  };
  const Case cases[] = {
      {"a definition refused", refusedDef, "rsrc_id_def", "NEW.key_ = 'refused'", "P0001",
       "upsertRids() failed",
       "INSERT INTO rsrc_id_def AS rd (key_,type_,query_ops,parent) VALUES "
       "($1,$2,$3,$4),($5,$6,$7,$8),($9,$10,$11,$12) ON CONFLICT (key_,type_,query_ops,parent) "
       "DO UPDATE SET devnull="},
      {"the counter refused", refusedCounter, "counter", "NEW.cid = 'refused.counter'", "P0001",
       "upsertCounter() failed",
       "INSERT INTO counter AS c (cid,rids,metric) VALUES ($1,$2,$3) ON CONFLICT "
       "(cid,rids,metric) DO UPDATE SET devnull="},
      {"an edition refused", Cpu({Edition(1), Edition(666)}), "counter_metadata", "NEW.mid = 666",
       "P0001", "upsertCounterMetadata() failed",
       "INSERT INTO counter_metadata AS cm (counter,mid,s_type,units,scale) VALUES "
       "($1,$2,$3,$4,$5) ON CONFLICT (counter,mid,s_type,units,scale) DO UPDATE SET devnull="},
      // Both get one metadata id, and one statement cannot touch a link twice.
      {"an edition named twice", Cpu({Edition(1), Edition(1)}), nullptr, nullptr, "21000",
       "upsertProviderXCounterMetadata() failed",
       "INSERT INTO provider_x_cntrmeta AS pc (pid,counter_metadata,ed_status) VALUES "
       "($1,$2,$3),($4,$5,$6) ON CONFLICT (pid,counter_metadata) DO UPDATE SET "
       "ed_status=EXCLUDED.ed_status"},
  };
  for (const Case& c : cases) {
    // Held by pointer because not every case needs a trigger. It is destroyed at the end of each
    // pass, so one case's refusal cannot reach the next.
    std::unique_ptr<RefusedRows> refuse;
    if (c.table) refuse = std::make_unique<RefusedRows>(*plain_, c.table, c.when);
    LogCapture logs;
    const Gauges before = ReadGauges(sttdb_->tele());
    auto [id, err] = sttdb_->UpsertStatsCounter(p1, c.counter);
    EXPECT_EQ(id, 0) << c.name;
    ASSERT_TRUE(err) << c.name;
    // Two codes are checked: the SQLSTATE that the server gave, which differs between the cases,
    // and below it the store's own code, which is the same for all of them.
    EXPECT_EQ(SqlState(err), c.sqlstate) << c.name << ": " << err.Text();
    const DbpqError* e = err.As<DbpqError>();
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->code, kCodeCouldNotExecQuery) << c.name;
    // Gauges are not part of the transaction, so the attempt stays counted after the rollback;
    // safePathErr moves where a stored counter would have moved safePathOk.
    EXPECT_EQ(Moved(before, ReadGauges(sttdb_->tele())),
              (Gauges{{"sttdb:upsertStatsCounterOptimist:total", 1},
                      {"sttdb:upsertStatsCounterOptimist:ridsTry", 1},
                      {"sttdb:upsertStatsCounter:total", 1},
                      {"sttdb:upsertStatsCounter:safeTotal", 1},
                      {"sttdb:upsertStatsCounter:safePathErr", 1}}))
        << c.name;
    const std::string text = logs.Text();
    EXPECT_NE(text.find(std::string(c.logged) + "\t{\"Peldor\": \"MVP\", \"error\": "),
              std::string::npos)
        << c.name << "\n"
        << text;
    // The closing quote is left out of the searched text, so the logged SQL may continue after the
    // expected beginning.
    EXPECT_NE(text.find(std::string(R"("sqlcmd": ")") + c.statement), std::string::npos)
        << c.name << "\n"
        << text;
    for (const char* table :
         {"rsrc_id_def", "rsrc_id_schema", "counter", "counter_metadata", "provider_x_cntrmeta"}) {
      EXPECT_EQ(Rows(table), 0) << c.name << ": " << table;
    }
  }
}

TEST_F(SttdbUpsertPg, TheObserverSeesWhatTheComparisonFound) {
  const DbID p1 = NewProvider("host-1");
  // The ids are copied into a vector because the observer receives a span, which does not own
  // them.
  struct Seen {
    DbID pid, cntrId;
    std::vector<DbID> metasIds;
  };
  std::vector<Seen> seen;
  const upsertStatsCounterObserver observe = [&](DbID pid, DbID cntrId,
                                                 std::span<const DbID> metasIds) {
    seen.push_back({pid, cntrId, {metasIds.begin(), metasIds.end()}});
  };

  auto [id, err] = sttdb_->UpsertStatsCounter(p1, Cpu({Edition(1), Edition(2)}), observe);
  ASSERT_FALSE(err) << err.Text();
  // Nothing was stored before the first call, so the observer is told counter id 0 and no metadata
  // ids, although the call itself goes on to store the counter.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].pid, p1);
  EXPECT_EQ(seen[0].cntrId, 0);
  EXPECT_TRUE(seen[0].metasIds.empty());

  ASSERT_FALSE(sttdb_->UpsertStatsCounter(p1, Cpu({Edition(1), Edition(2)}), observe).err);
  EXPECT_EQ(seen.size(), 1u);  // settled by the comparison: not called

  // The empty status differs from the stored CURRENT, so the comparison cannot settle the call and
  // the observer runs again. The editions are also reversed, to show whose order the ids follow.
  ASSERT_FALSE(sttdb_->UpsertStatsCounter(p1, Cpu({Edition(2), Edition(1, "")}), observe).err);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].cntrId, id);
  auto [metas, merr] = sttdb_->SelectCounterMetadata(false, 0, id, 0, "", "");
  ASSERT_FALSE(merr);
  // Fatal, because both elements are indexed below.
  ASSERT_EQ(metas.size(), 2u);
  // The report names edition 2 before edition 1, while the select lists them the other way round,
  // so the expected ids are the selected ones swapped.
  EXPECT_EQ(seen[1].metasIds, (std::vector<DbID>{metas[1].Id, metas[0].Id}));  // reported order
}

TEST_F(SttdbUpsertPg, DeleteCounter) {
  const DbID p1 = NewProvider("host-1");
  const DbID p2 = NewProvider("host-2");
  // This counter has one edition and a schema of the root definition alone. It shares that
  // definition with the cpu counter, so the two together hold two schemas but only two distinct
  // definitions, not three.
  statsprovider::StatsCounter mem = Cpu({Edition(1)});
  mem.Cid = "mem.usage";
  mem.Metric = "mem.usage.average";
  mem.RsrcIDSchema = {Def("@self", "HOST")};
  auto [cpuId, e1] = sttdb_->UpsertStatsCounter(p1, Cpu({Edition(1), Edition(2)}));
  ASSERT_FALSE(e1) << e1.Text();
  ASSERT_FALSE(sttdb_->UpsertStatsCounter(p2, Cpu({Edition(1), Edition(2)})).err);
  ASSERT_FALSE(sttdb_->UpsertStatsCounter(p1, mem).err);

  const DbpqError* bad = sttdb_->DeleteCounter(0, cpuId).As<DbpqError>();
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->code, kCodeBadInput);

  // One counter of one provider: the other provider keeps it.
  Gauges before = ReadGauges(sttdb_->tele());
  ASSERT_FALSE(sttdb_->DeleteCounter(p2, cpuId));
  // Provider 2 had two links to this counter. Provider 1 still links both editions, so no metadata
  // row or anything above it falls free.
  EXPECT_EQ(Moved(before, ReadGauges(sttdb_->tele())), (Gauges{{"sttdb:ghostPxCs", 2}}));
  EXPECT_TRUE(Links(p2, 0).empty());
  EXPECT_EQ(Rows("counter"), 2);

  // Counter id 0: all of the provider's links, then everything that falls free.
  before = ReadGauges(sttdb_->tele());
  ASSERT_FALSE(sttdb_->DeleteCounter(p1, 0));
  // Provider 1 had two links to the cpu counter and one to the mem counter, three in all, and each
  // was the last link to its edition. That frees three metadata rows, two counters and two
  // schemas, and two definitions because the root one is shared.
  EXPECT_EQ(Moved(before, ReadGauges(sttdb_->tele())), (Gauges{{"sttdb:ghostPxCs", 3},
                                                               {"sttdb:ghostMetas", 3},
                                                               {"sttdb:ghostCntrs", 2},
                                                               {"sttdb:ghostRidss", 2},
                                                               {"sttdb:ghostRiddefs", 2}}));
  for (const char* table :
       {"rsrc_id_def", "rsrc_id_schema", "counter", "counter_metadata", "provider_x_cntrmeta"}) {
    EXPECT_EQ(Rows(table), 0) << table;
  }
  // The sweep does not reach the providers: both rows stay although neither has a link left.
  EXPECT_EQ(Rows("provider"), 2);

  // No link of the provider to the counter: the store is still swept, here of a counter whose
  // only edition lost its link outside the store.
  auto [memId, e2] = sttdb_->UpsertStatsCounter(p2, mem);
  ASSERT_FALSE(e2) << e2.Text();
  // After the earlier deletions, provider 2 has just the link made by the upsert above, so one row
  // goes. It is removed through the plain handle, which leaves the metadata row behind with no
  // link.
  auto [n, e3] = plain_->exec(1, "DELETE FROM provider_x_cntrmeta WHERE pid=$1", {p2});
  ASSERT_FALSE(e3) << e3.Text();
  before = ReadGauges(sttdb_->tele());
  ASSERT_FALSE(sttdb_->DeleteCounter(p1, memId));
  // The link gauge must not move, since the store deleted no link itself. The mem counter has one
  // edition and one definition, so each of the other gauges moves by one.
  EXPECT_EQ(Moved(before, ReadGauges(sttdb_->tele())), (Gauges{{"sttdb:ghostMetas", 1},
                                                               {"sttdb:ghostCntrs", 1},
                                                               {"sttdb:ghostRidss", 1},
                                                               {"sttdb:ghostRiddefs", 1}}));
  EXPECT_EQ(Rows("counter"), 0);
}

// All threads report the same counter for the same provider to an empty store, so they compete to
// create the same rows. Each call must succeed, and together they must leave what a single call
// would.
TEST_F(SttdbUpsertPg, ConcurrentUpsertsOfOneNewCounterConverge) {
  const DbID p1 = NewProvider("host-1");
  const statsprovider::StatsCounter cpu = Cpu({Edition(1), Edition(2), Edition(3)});
  constexpr int kThreads = 8;
  // Sized before the threads start, so that each writes to its own element and no lock is needed;
  // growing the vector meanwhile would move elements that other threads are using.
  std::vector<base::Result<DbID>> results(kThreads);
  {
    // A jthread joins when destroyed, so the end of this block waits for every upsert before the
    // results are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back(
          [&, i] { results[static_cast<std::size_t>(i)] = sttdb_->UpsertStatsCounter(p1, cpu); });
    }
  }
  // All calls must agree on the id, including those that found the counter already created by
  // another thread.
  for (const auto& [id, err] : results) {
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(id, results[0].value);
  }
  EXPECT_GT(results[0].value, 0);
  // These are the row counts of one upsert: one counter, three editions with a link each, and one
  // schema of two definitions. A higher number would mean that two threads had each inserted the
  // same thing.
  EXPECT_EQ(Rows("counter"), 1);
  EXPECT_EQ(Rows("counter_metadata"), 3);
  EXPECT_EQ(Rows("provider_x_cntrmeta"), 3);
  EXPECT_EQ(Rows("rsrc_id_schema"), 1);
  EXPECT_EQ(Rows("rsrc_id_def"), 2);
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
