// Checks the schema that scripts/pg.sh loads from resources/sql into the test cluster: what the
// stores require of the tables is there, in the schemas the connection strings name. Every
// change a test makes runs inside a transaction it rolls back, so the databases stay as loaded.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "dbs/dbpq/sql_builder.h"
#include "testing/pg.h"

namespace peldor::dbs {
namespace {

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Res = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A failed connection is recorded but still returned, because a gtest ASSERT cannot be used in a
// function that returns a value. The statements that follow then fail as well.
Conn Connect(const std::string& dbname) {
  Conn conn(PQconnectdb(peldor::testing::TestPgConnString(dbname).c_str()), &PQfinish);
  EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
  return conn;
}

// Arguments travel as text and the server infers their types, since no type list is passed.
// PQexecParams accepts a single statement per call, which is why BEGIN, each change and ROLLBACK
// are separate calls. The pointers in values refer to the strings of args, so args must stay
// unchanged until the call returns.
Res Exec(PGconn* conn, const std::string& sql, const std::vector<std::string>& args = {}) {
  std::vector<const char*> values;
  for (const std::string& a : args) values.push_back(a.c_str());
  return Res(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0),
             &PQclear);
}

// Runs a statement that must succeed and returns its first value (empty without rows).
std::string Value(PGconn* conn, const std::string& sql, const std::vector<std::string>& args = {}) {
  Res res = Exec(conn, sql, args);
  ExecStatusType status = PQresultStatus(res.get());
  EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
      << sql << ": " << PQerrorMessage(conn);
  // An empty result has several causes: a failed statement, a command without RETURNING, no rows,
  // or an SQL NULL, which PQgetvalue also reads as an empty string. Tests that compare with a
  // non-empty text catch all of these.
  if (status != PGRES_TUPLES_OK || PQntuples(res.get()) == 0) return "";
  return PQgetvalue(res.get(), 0, 0);
}

// Runs a statement that must fail with `sqlstate`, inside a savepoint so that the test's
// transaction goes on.
void ExpectSqlState(PGconn* conn, const std::string& sql, const std::string& sqlstate,
                    const std::vector<std::string>& args = {}) {
  // SAVEPOINT is an error outside a transaction block, so callers must have run BEGIN. Without the
  // savepoint, the expected failure would abort the transaction and each later statement would be
  // refused.
  Value(conn, "SAVEPOINT expect_failure");
  Res res = Exec(conn, sql, args);
  // A successful statement has no SQLSTATE field and the pointer is null; the word "success" then
  // shows up in the mismatch. The rollback below also undoes a statement that succeeded
  // unexpectedly.
  const char* got = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
  EXPECT_EQ(got ? std::string(got) : std::string("success"), sqlstate) << sql;
  Value(conn, "ROLLBACK TO SAVEPOINT expect_failure");
}

const TableModel kRevisionHistory({.name = "revision_history",
                                   .colId = "id",
                                   .cols2insert = "revision,comment,created_ts,json_etc"});
const TableModel kPeldorConfig(
    {.name = "peldor_config", .alias = "xconfig", .colId = "id", .cols2insert = "config,revision"});
// The order of cols2insert fixes the order of the arguments in the partition test: address,
// counter edition, time, value. The value is not among the unique columns.
const TableModel kStatsData({.name = "stats_data",
                             .alias = "dtr",
                             .cols2insert = "rsrcaddr,cntred,tstz,val",
                             .colsUnique = "tstz,rsrcaddr,cntred"});

TEST(Schema, TablesLiveInTheSchemasOfTheConnectionStrings) {
  PELDOR_REQUIRE_PG();
  struct Case {
    const char* db;
    const char* schema;
    std::vector<const char*> tables;
  };
  const Case cases[] = {
      {"peldor_coredb",
       "peldor_coredb_schema",
       {"revision_history", "acq_spec", "acq_spec_x_endpoint", "counter_set", "endpoints",
        "peldor_config"}},
      {"peldor_db",
       "peldor_db_schema",
       {"revision_history", "rsrc_id_def", "rsrc_id_schema", "counter", "counter_metadata",
        "provider", "provider_x_cntrmeta", "provider_query_summary", "rsrc_id", "rsrc_addr",
        "stats_data"}},
  };
  // to_regclass gives NULL for an unknown name instead of an error, so a missing table shows as an
  // empty string against its name. revision_history is listed for both databases, and each must
  // hold its own.
  for (const Case& c : cases) {
    Conn conn = Connect(c.db);
    for (const char* table : c.tables) {
      // The stores name tables without a schema: the name must resolve through the search path
      // and read back unqualified.
      EXPECT_EQ(Value(conn.get(), "SELECT to_regclass($1)::text", {table}), table) << c.db;
      // Resolving the name is not enough: a table of the same name in another schema on the search
      // path would pass the check above. This reads the schema that the resolved table really
      // belongs to.
      EXPECT_EQ(Value(conn.get(),
                      "SELECT n.nspname FROM pg_class r JOIN pg_namespace n ON n.oid = "
                      "r.relnamespace WHERE r.oid = to_regclass($1)",
                      {table}),
                c.schema)
          << c.db << " " << table;
    }
  }
}

TEST(Schema, UpsertedTablesHaveTheMarkerColumn) {
  PELDOR_REQUIRE_PG();
  struct Case {
    const char* db;
    std::vector<const char*> tables;
  };
  const Case cases[] = {
      {"peldor_coredb", {"acq_spec", "counter_set", "endpoints"}},
      {"peldor_db",
       {"rsrc_id_def", "rsrc_id_schema", "counter", "counter_metadata", "provider_x_cntrmeta",
        "provider_query_summary", "rsrc_id", "rsrc_addr"}},
  };
  for (const Case& c : cases) {
    Conn conn = Connect(c.db);
    for (const char* table : c.tables) {
      // Joining with || gives NULL as soon as one part is NULL, so a column without a default
      // reads as an empty string, just like a missing column. One comparison thus covers type,
      // nullability and default.
      EXPECT_EQ(Value(conn.get(),
                      "SELECT data_type || ',' || is_nullable || ',' || column_default FROM "
                      "information_schema.columns WHERE table_schema = current_schema() AND "
                      "table_name = $1 AND column_name = 'devnull'",
                      {table}),
                "bigint,NO,0")
          << table;
    }
  }
}

TEST(Schema, EachDatabaseHasACurrentRevision) {
  PELDOR_REQUIRE_PG();
  // On an empty table MAX(id) is NULL, the comparison matches nothing, and the row count check
  // below fails.
  const std::string current =
      kRevisionHistory.Select()
          .Cols("*")
          .Where("id = (" + kRevisionHistory.Select().Cols("MAX(id)").Any() + ")")
          .Any();
  for (const char* db : {"peldor_coredb", "peldor_db"}) {
    Conn conn = Connect(db);
    Res res = Exec(conn.get(), current);
    ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
    ASSERT_EQ(PQntuples(res.get()), 1) << db;
    // Column 1 is the second column of SELECT *, so this check depends on the column order of the
    // table.
    EXPECT_STRNE(PQgetvalue(res.get(), 0, 1), "") << db;
  }
}

TEST(Schema, ConfigurationRowOneIsUnsized) {
  PELDOR_REQUIRE_PG();
  Conn conn = Connect("peldor_coredb");
  Res res = Exec(conn.get(), kPeldorConfig.Select().Cols("*").One());
  ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
  ASSERT_EQ(PQntuples(res.get()), 1);
  EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "1");
  // A maximum size of 0 tells the first start-up to size the time-series store.
  EXPECT_EQ(Value(conn.get(), "SELECT config->>'tsdbSizeMaxBytes' FROM peldor_config WHERE id=1"),
            "0");
  Value(conn.get(), "BEGIN");
  // 23514 is a check violation. Id 2 is a free key, so a primary key alone would let this row in;
  // a check constraint has to refuse it.
  ExpectSqlState(conn.get(), "INSERT INTO peldor_config (id, config) VALUES (2, '{}')", "23514");
  Value(conn.get(), "ROLLBACK");
}

TEST(Schema, EndpointIdsStartAt101) {
  PELDOR_REQUIRE_PG();
  Conn conn = Connect("peldor_coredb");
  const std::string seq = Value(conn.get(), "SELECT pg_get_serial_sequence('endpoints', 'id')");
  ASSERT_FALSE(seq.empty());
  EXPECT_EQ(Value(conn.get(),
                  "SELECT start_value || ',' || min_value FROM pg_sequences WHERE "
                  "format('%I.%I', schemaname, sequencename) = $1",
                  {seq}),
            "101,101");
  Value(conn.get(), "BEGIN");
  // An explicit id bypasses the sequence, so its start value cannot keep 100 out. The table needs
  // a check of its own, and 100 is the value just below the limit.
  ExpectSqlState(conn.get(),
                 "INSERT INTO endpoints (id, config_spec, userid) VALUES (100, '{}', 'u')",
                 "23514");
  Value(conn.get(), "ROLLBACK");
}

TEST(Schema, EndpointLinksNeedTheirEndpointAndGoWithIt) {
  PELDOR_REQUIRE_PG();
  Conn conn = Connect("peldor_coredb");
  Value(conn.get(), "BEGIN");
  const std::string spec = Value(
      conn.get(),
      "INSERT INTO acq_spec AS acqs (counters,resources,interval_millis,userid,expiration_ts,memo,"
      "created_ts,modified_ts) VALUES ('{\"cidmid\":{\"cid\":\"c\",\"mid\":0,\"IsMidSet\":false},"
      "\"counter_set\":0}','[]',10000,'u',now(),'',now(),now()) RETURNING id");
  const std::string endpoint = Value(
      conn.get(),
      "INSERT INTO endpoints (id, config_spec, userid) VALUES (5000, '{}', 'u') RETURNING id");
  // 23503 is a foreign key violation: the spec exists, but endpoint 4999 does not. The capital X
  // in the table name is harmless, as PostgreSQL folds unquoted identifiers to lower case.
  ExpectSqlState(
      conn.get(),
      "INSERT INTO acq_spec_X_endpoint (acq_spec_id,endpoint_id) VALUES (" + spec + ", 4999)",
      "23503");
  Value(conn.get(), "INSERT INTO acq_spec_X_endpoint (acq_spec_id,endpoint_id) VALUES ($1, $2)",
        {spec, endpoint});
  // Only the endpoint is deleted here, so the link has to go through the foreign key. The spec
  // must survive, because the checks below read it and copy from it.
  Value(conn.get(), "DELETE FROM endpoints WHERE id = $1", {endpoint});
  EXPECT_EQ(
      Value(conn.get(), "SELECT count(*) FROM acq_spec_X_endpoint WHERE acq_spec_id = $1", {spec}),
      "0");
  // The same spec again meets the unique key, whose default devnull is 0 until a conflict.
  EXPECT_EQ(Value(conn.get(), "SELECT devnull FROM acq_spec WHERE id = $1", {spec}), "0");
  // Copying the columns from the stored row makes the key values identical, and the omitted
  // devnull takes its default of 0, equal to the stored one. now() stays fixed within a
  // transaction, so the times agree too.
  ExpectSqlState(conn.get(),
                 "INSERT INTO acq_spec (counters,resources,interval_millis,userid,expiration_ts,"
                 "created_ts,modified_ts) SELECT counters,resources,interval_millis,userid,now(),"
                 "now(),now() FROM acq_spec WHERE id = " +
                     spec,
                 "23505");
  Value(conn.get(), "ROLLBACK");
}

TEST(Schema, LinkStatusTimeFollowsStatusChanges) {
  PELDOR_REQUIRE_PG();
  Conn conn = Connect("peldor_db");
  PGconn* c = conn.get();
  Value(c, "BEGIN");
  // The rows are built in order of reference: definition, schema, counter, edition, then provider,
  // and last the link that joins provider and edition. Each step needs the id returned by an
  // earlier one.
  const std::string def =
      Value(c,
            "INSERT INTO rsrc_id_def (key_,type_,query_ops,parent) VALUES ('vm','VM','EQUAL','') "
            "RETURNING id");
  const std::string rids =
      Value(c, "INSERT INTO rsrc_id_schema (rsrc_id_defs) VALUES (ARRAY[$1::bigint]) RETURNING id",
            {def});
  const std::string counter = Value(
      c, "INSERT INTO counter (cid,rids,metric) VALUES ('cpu.usage',$1,'cpu.usage') RETURNING id",
      {rids});
  const std::string meta = Value(c,
                                 "INSERT INTO counter_metadata (counter,mid,s_type,units,scale) "
                                 "VALUES ($1,1,'RATE','PERCENT','ONE') RETURNING id",
                                 {counter});
  const std::string pid =
      Value(c,
            "INSERT INTO provider (type_,id_value,scheme,source_directory,metadata) VALUES "
            "('HOST','host-1','','dir','{}') RETURNING id");

  // The link gets its status time from the schema, even when a statement names one.
  Value(c,
        "INSERT INTO provider_x_cntrmeta (pid,counter_metadata,ed_status,ed_status_ts) VALUES "
        "($1,$2,'CURRENT','2000-01-01T00:00:00Z')",
        {pid, meta});
  const std::string readTs = "SELECT ed_status_ts::text FROM provider_x_cntrmeta WHERE pid=" + pid +
                             " AND counter_metadata=" + meta;
  const std::string inserted = Value(c, readTs);
  EXPECT_NE(inserted.substr(0, 4), "2000");

  // The store's link upsert: the same status keeps the time, another status moves it.
  const std::string upsert =
      "INSERT INTO provider_x_cntrmeta AS pc (pid,counter_metadata,ed_status) VALUES ($1,$2,$3) "
      "ON CONFLICT (pid,counter_metadata) DO UPDATE SET ed_status=EXCLUDED.ed_status";
  // A count of "1" proves that the conflict branch really updated the row. The unchanged time
  // therefore comes from the equal status and not from a skipped write.
  Res same = Exec(c, upsert, {pid, meta, "CURRENT"});
  // If an ASSERT leaves the test here, the final ROLLBACK is not reached. The connection is then
  // closed by its owner, and the server discards the open transaction.
  ASSERT_EQ(PQresultStatus(same.get()), PGRES_COMMAND_OK) << PQerrorMessage(c);
  EXPECT_STREQ(PQcmdTuples(same.get()), "1");
  EXPECT_EQ(Value(c, readTs), inserted);
  Value(c, upsert, {pid, meta, "DEPRECATED"});
  const std::string changed = Value(c, readTs);
  // The whole test is one transaction, in which now() does not move. A status time taken from
  // now() would equal the inserted one, so the schema has to use a clock that advances between
  // statements.
  EXPECT_NE(changed, inserted);
  // The status is the one already stored, so the time named here must be ignored. Without a WHERE
  // the statement touches each link in the table, which the rollback undoes.
  Value(c, "UPDATE provider_x_cntrmeta SET ed_status='DEPRECATED', ed_status_ts='2000-01-01Z'");
  EXPECT_EQ(Value(c, readTs), changed);

  // Deleting a counter takes its editions and their links along.
  Value(c, "DELETE FROM counter WHERE id = $1", {counter});
  EXPECT_EQ(Value(c, "SELECT count(*) FROM counter_metadata WHERE id = $1", {meta}), "0");
  EXPECT_EQ(Value(c, "SELECT count(*) FROM provider_x_cntrmeta WHERE pid = $1", {pid}), "0");
  // A schema a counter still uses cannot go.
  Value(c, "INSERT INTO counter (cid,rids,metric) VALUES ('mem',$1,'mem')", {rids});
  ExpectSqlState(c, "DELETE FROM rsrc_id_schema WHERE id = " + rids, "23503");
  Value(c, "ROLLBACK");
}

TEST(Schema, ProviderDeletionTakesItsSummariesAndLinks) {
  PELDOR_REQUIRE_PG();
  Conn conn = Connect("peldor_db");
  PGconn* c = conn.get();
  Value(c, "BEGIN");
  const std::string pid =
      Value(c, "INSERT INTO provider (type_,id_value) VALUES ('HOST','host-2') RETURNING id");
  Value(c,
        "INSERT INTO provider_query_summary (provider_id,query_id,interval_millis,hash,acqSpecIDs) "
        "VALUES ($1,'q1',10000,'\\x01020304','{1,2}')",
        {pid});
  // This must run before the delete below: the duplicate of type and id value is refused with
  // 23505 only while the first host-2 row exists.
  ExpectSqlState(c, "INSERT INTO provider (type_,id_value) VALUES ('HOST','host-2')", "23505");
  Value(c, "DELETE FROM provider WHERE id = $1", {pid});
  EXPECT_EQ(Value(c, "SELECT count(*) FROM provider_query_summary WHERE provider_id = $1", {pid}),
            "0");
  Value(c, "ROLLBACK");
}

TEST(Schema, SamplesArePartitionedByTimeRanges) {
  PELDOR_REQUIRE_PG();
  Conn conn = Connect("peldor_db");
  PGconn* c = conn.get();
  // In the catalogue, "r" stands for range partitioning, and the constraint type 'p' counted next
  // stands for a primary key, which the parent table must not have.
  EXPECT_EQ(Value(c,
                  "SELECT partstrat FROM pg_partitioned_table WHERE partrelid = "
                  "'stats_data'::regclass"),
            "r");
  EXPECT_EQ(Value(c,
                  "SELECT count(*) FROM pg_constraint WHERE conrelid = 'stats_data'::regclass "
                  "AND contype = 'p'"),
            "0");

  Value(c, "BEGIN");
  // The name carries the bounds as Unix seconds: 1600000000 is 12:26:40 UTC on that day, and 3600
  // seconds later is 13:26:40. The lookup that follows reads just the first row, without an order,
  // so it relies on the loaded table having no other partition.
  Value(c, kStatsData.CreateTablePartition10("stats_data_1600000000_1600003600",
                                             "2020-09-13 12:26:40+00", "2020-09-13 13:26:40+00"));
  // The partition list is read back from the catalogue and parsed by name, so the name must
  // come back without a schema.
  EXPECT_EQ(Value(c,
                  "SELECT inhrelid::regclass FROM pg_inherits pg_i WHERE "
                  "inhparent::regclass='stats_data'::regclass"),
            "stats_data_1600000000_1600003600");

  const std::string insert = kStatsData.Insert().Cols2insertValsExpr(1).Any();
  Value(c, insert, {"7", "1001", "2020-09-13T12:30:00Z", "1.5"});
  // The insert names the parent table, while the count reads the partition directly, which shows
  // that 12:30:00 was routed into the range from 12:26:40 to 13:26:40.
  EXPECT_EQ(Value(c, "SELECT count(*) FROM stats_data_1600000000_1600003600"), "1");
  // Address, edition and time repeat while the value changes from 1.5 to 2.5, so the key ignores
  // the value. Further down, 14:00:00 lies past the end at 13:26:40, and the second partition,
  // starting at 12:56:40, would share its first 30 minutes with the existing one.
  ExpectSqlState(c, insert, "23505", {"7", "1001", "2020-09-13T12:30:00Z", "2.5"});
  // No partition covers this time.
  ExpectSqlState(c, insert, "23514", {"7", "1001", "2020-09-13T14:00:00Z", "1"});
  // An overlapping partition is refused with the code the store treats as a retryable overlap.
  ExpectSqlState(
      c,
      kStatsData.CreateTablePartition10("stats_data_1600001800_1600005400",
                                        "2020-09-13 12:56:40+00", "2020-09-13 13:56:40+00"),
      "42P17");
  // PostgreSQL rolls back table creation as well, so the partition disappears together with its
  // sample.
  Value(c, "ROLLBACK");
}

}  // namespace
}  // namespace peldor::dbs
