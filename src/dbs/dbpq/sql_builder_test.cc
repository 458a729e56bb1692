/*
 * Pins the exact SQL text the builder renders. Results are compared as strings with no database,
 * so a moved blank or comma fails a test. The table models below feed chains of calls that end in
 * a finishing operation such as Any, One, Array or Returning, which hands back the statement.
 * Callers number the placeholders: helpers such as WhereIN take the first argument number and
 * report the next free one, so fragments can be combined without a clash.
 */
#include "dbs/dbpq/sql_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"

namespace peldor::dbs {
namespace {

// The stores' models of the tables the examples use.
const TableModel kAcqSpec({.name = "acq_spec",
                           .alias = "acqs",
                           .colId = "id",
                           .cols2insert = "counters,resources,interval_millis,userid,"
                                          "expiration_ts,memo,created_ts,modified_ts",
                           .colsUnique = "counters,resources,interval_millis,userid"});
const TableModel kAcqSpecXEndpoint({.name = "acq_spec_X_endpoint",
                                    .alias = "acq_endpt",
                                    .cols2insert = "acq_spec_id,endpoint_id"});
const TableModel kCounter({.name = "counter",
                           .alias = "c",
                           .colId = "id",
                           .cols2insert = "cid,rids,metric",
                           .colsUnique = "cid,rids,metric"});
// Columns that are read but not inserted go in otherCols2get: "*" expands to the id, then
// cols2insert, then these, while an insert names cols2insert alone.
const TableModel kProvider({.name = "provider",
                            .alias = "p",
                            .colId = "id",
                            .cols2insert = "type_,id_value,scheme,source_directory,metadata",
                            .otherCols2get = "metadata_ts,tracking_sn,tracking_sn_ts",
                            .colsUnique = "type_,id_value,scheme"});
const TableModel kRevisionHistory({.name = "revision_history",
                                   .colId = "id",
                                   .cols2insert = "revision,comment,created_ts,json_etc"});
const TableModel kRsrcIdSchema({.name = "rsrc_id_schema",
                                .alias = "rs",
                                .colId = "id",
                                .cols2insert = "rsrc_id_defs",
                                .colsUnique = "rsrc_id_defs"});
const TableModel kRsrcIdDef({.name = "rsrc_id_def",
                             .alias = "rd",
                             .colId = "id",
                             .cols2insert = "key_,type_,query_ops,parent",
                             .colsUnique = "key_,type_,query_ops,parent"});
// colsUnique has an order of its own, time first, which the partition's PRIMARY KEY keeps whatever
// the order of the inserted columns.
const TableModel kStatsData({.name = "stats_data",
                             .alias = "dtr",
                             .cols2insert = "rsrcaddr,cntred,tstz,val",
                             .colsUnique = "tstz,rsrcaddr,cntred"});
const TableModel kEndpoints({.name = "endpoints",
                             .alias = "eps",
                             .colId = "id",
                             .cols2insert = "config_spec,userid",
                             .colsUnique = "config_spec,userid"});
const TableModel kCounterSet({.name = "counter_set",
                              .alias = "cntrset",
                              .colId = "id",
                              .cols2insert = "counters,memo",
                              .colsUnique = "counters"});

// The core store's read of specs with their endpoint ids: the grouped link table as a derived
// table, right-joined to the specs so that specs without links stay.
std::string innerEndpointIds() {
  return kAcqSpecXEndpoint.Select()
      .Cols("acq_spec_id")
      .Cols("array_agg(endpoint_id) as endpoint_spec_ids")
      .GroupBy({"acq_spec_id"})
      .Any();
}

std::string acqSpecsWithEndpoints() {
  // The name holds the whole subquery in parentheses and ends in "as", because the builder writes
  // name, blank, alias: "(SELECT ...) as inner_tbl".
  TableModel inner(
      {.name = "(" + innerEndpointIds() + ") as", .alias = "inner_tbl", .colId = "acq_spec_id"});
  // ColsTbl expands "*" from the joined model, so the spec columns carry acqs and not inner_tbl.
  // Join prefixes its first column with the joined table's alias and leaves the last as written,
  // giving acqs.id=acq_spec_id.
  return inner.Select()
      .ColsTbl(kAcqSpec, "*")
      .Cols("endpoint_spec_ids")
      .Join(kAcqSpec, "id", "=", "acq_spec_id", joinType::kRightJoin)
      .Any();
}

// The statement is held as a function, so nothing is rendered until the loop at the end of the
// test calls it.
struct RenderCase {
  const char* name;
  std::function<std::string()> build;
  std::string want;
};

// Every statement is rendered at the fixed clock second 1714566896.
TEST(SqlBuilder, RendersTheStatementsTheStoresSend) {
  // Must outlive the cases: the upsert lambdas hold it by reference and read it only when the loop
  // runs them.
  base::FakeClock clock;
  const std::vector<RenderCase> cases = {
      {"distinct metrics",
       [] {
         // PostgreSQL wants the DISTINCT ON expressions to lead the ORDER BY list, so both name
         // metric.
         return kCounter.Select().DistinctOn({"metric"}).Cols("metric").OrderBy({"metric"}).Any();
       },
       "SELECT DISTINCT ON (metric) metric FROM counter c ORDER BY metric"},
      {"provider by resource id",
       [] {
         // "*" becomes the model's columns with the alias in front, but the condition is copied as
         // written, without prefixes.
         return kProvider.Select().Cols("*").Where("type_=$1 AND id_value=$2 AND scheme=$3").Any();
       },
       "SELECT p.id,p.type_,p.id_value,p.scheme,p.source_directory,p.metadata,p.metadata_ts,"
       "p.tracking_sn,p.tracking_sn_ts FROM provider p WHERE type_=$1 AND id_value=$2 AND "
       "scheme=$3"},
      {"latest revision id", [] { return kRevisionHistory.Select().Cols("MAX(id)").Any(); },
       "SELECT MAX(id) FROM revision_history t"},
      {"acquisition spec insert with marker",
       [&] {
         // The eight inserted columns use $1 to $8, so the marker is argument 9. Giving a SET
         // phrase replaces the default one, which would write the clock's second into devnull.
         return kAcqSpec.InsertOrSet(clock)
             .Cols2insertValsExpr(1)
             .USet(USetPhrase({"devnull"}, 9))
             .Returning("id,devnull");
       },
       "INSERT INTO acq_spec AS acqs (counters,resources,interval_millis,userid,expiration_ts,"
       "memo,created_ts,modified_ts) VALUES ($1,$2,$3,$4,$5,$6,$7,$8) ON CONFLICT (counters,"
       "resources,interval_millis,userid) DO UPDATE SET devnull=$9 RETURNING id,devnull"},
      {"schema upsert touching devnull",
       [&] { return kRsrcIdSchema.InsertOrSet(clock).Cols2insertValsExpr(1).Returning("id"); },
       "INSERT INTO rsrc_id_schema AS rs (rsrc_id_defs) VALUES ($1) ON CONFLICT (rsrc_id_defs) DO "
       "UPDATE SET devnull=1714566896 RETURNING id"},
      {"two samples", [] { return kStatsData.Insert().Cols2insertValsExpr(2).Any(); },
       "INSERT INTO stats_data AS dtr (rsrcaddr,cntred,tstz,val) VALUES ($1,$2,$3,$4),"
       "($5,$6,$7,$8)"},
      {"bulk copy of samples",
       [] { return kStatsData.CopyIn().Cols("rsrcaddr,cntred,tstz,val").Any(); },
       "COPY stats_data (rsrcaddr,cntred,tstz,val) FROM STDIN"},
      {"endpoints by ids",
       [] { return kEndpoints.Delete().Where(WhereIN(kEndpoints.AcolId(), 3, 1).text).Any(); },
       "DELETE FROM endpoints eps WHERE eps.id IN ($1,$2,$3)"},
      {"endpoint update",
       [] {
         // Placeholders may stand in any order, since PostgreSQL binds them by number: the SET
         // part takes $2 and the condition $1 and $3. An update names the table without its alias.
         return kEndpoints.Update()
             .USet(USetPhrase({"config_spec"}, 2))
             .Where("id=$1 AND userid=$3")
             .Any();
       },
       "UPDATE endpoints SET config_spec=$2 WHERE id=$1 AND userid=$3"},
      {"schema definitions in disjunctive form",
       [] {
         // Two rows of four columns use $1 to $8. AND binds tighter than OR, so only the whole
         // condition needs parentheses.
         return WhereDNF({"key_", "type_", "query_ops", "parent"}, 2, 1).text;
       },
       "(key_=$1 AND type_=$2 AND query_ops=$3 AND parent=$4 OR key_=$5 AND type_=$6 AND "
       "query_ops=$7 AND parent=$8)"},
      {"metric LIKE",
       [] {
         // The clause and the text to bind come back apart: the wildcards go into the SQL around
         // $3, and the pattern is left as plain cpu.
         LikeClause like = WhereLIKE("*cpu*", "$3");
         return "metric" + like.clause + " " + like.pattern;
       },
       "metric LIKE ('%' || $3 || '%') cpu"},
      {"grouped endpoint ids", innerEndpointIds,
       "SELECT acq_spec_id,array_agg(endpoint_id) as endpoint_spec_ids FROM acq_spec_X_endpoint "
       "acq_endpt GROUP BY acq_spec_id "},
      {"specs with their endpoint ids", acqSpecsWithEndpoints,
       "SELECT acqs.id,acqs.counters,acqs.resources,acqs.interval_millis,acqs.userid,"
       "acqs.expiration_ts,acqs.memo,acqs.created_ts,acqs.modified_ts,endpoint_spec_ids FROM "
       "(SELECT acq_spec_id,array_agg(endpoint_id) as endpoint_spec_ids FROM acq_spec_X_endpoint "
       "acq_endpt GROUP BY acq_spec_id ) as inner_tbl RIGHT JOIN acq_spec acqs ON "
       "(acqs.id=acq_spec_id)"},
      {"current revision row",
       [] {
         // Both selects use the alias t. The inner one hides the outer within its parentheses, so
         // MAX(id) covers the whole table.
         return kRevisionHistory.Select()
             .Cols("*")
             .Where("id = (" + kRevisionHistory.Select().Cols("MAX(id)").Any() + ")")
             .Any();
       },
       "SELECT t.id,t.revision,t.comment,t.created_ts,t.json_etc FROM revision_history t WHERE "
       "id = (SELECT MAX(id) FROM revision_history t)"},
      {"counter set insert with marker",
       [&] {
         return kCounterSet.InsertOrSet(clock)
             .Cols2insertValsExpr(1)
             .USet(USetPhrase({"devnull"}, 3))
             .Returning("id,devnull");
       },
       "INSERT INTO counter_set AS cntrset (counters,memo) VALUES ($1,$2) ON CONFLICT (counters) "
       "DO UPDATE SET devnull=$3 RETURNING id,devnull"},
      {"definitions upsert",
       [&] { return kRsrcIdDef.InsertOrSet(clock).Cols2insertValsExpr(2).Returning("id"); },
       "INSERT INTO rsrc_id_def AS rd (key_,type_,query_ops,parent) VALUES ($1,$2,$3,$4),"
       "($5,$6,$7,$8) ON CONFLICT (key_,type_,query_ops,parent) DO UPDATE SET "
       "devnull=1714566896 RETURNING id"},
      {"paged specs",
       [] { return kAcqSpec.Select().Cols("*").Where("id>$1").OrderBy({"id"}).Limit(50).Any(); },
       "SELECT acqs.id,acqs.counters,acqs.resources,acqs.interval_millis,acqs.userid,"
       "acqs.expiration_ts,acqs.memo,acqs.created_ts,acqs.modified_ts FROM acq_spec acqs WHERE "
       "id>$1 ORDER BY id LIMIT 50"},
      {"first configuration row",
       [] {
         const TableModel config({.name = "peldor_config",
                                  .alias = "xconfig",
                                  .colId = "id",
                                  .cols2insert = "config,revision"});
         return config.Select().Cols("*").One();
       },
       "SELECT xconfig.id,xconfig.config,xconfig.revision FROM peldor_config xconfig LIMIT 1"},
      {"partition of samples",
       [] {
         // The bounds are the two epoch seconds of the name written in UTC, 3600 seconds apart.
         // PostgreSQL includes the lower bound of a range partition and excludes the upper, so
         // adjoining partitions can share a bound. The double blanks are part of the expected
         // text.
         return kStatsData.CreateTablePartition10("stats_data_1600000000_1600003600",
                                                  "2020-09-13 12:26:40+00",
                                                  "2020-09-13 13:26:40+00");
       },
       "CREATE TABLE stats_data_1600000000_1600003600  PARTITION OF stats_data (PRIMARY KEY "
       "(tstz,rsrcaddr,cntred))  FOR VALUES FROM ( '2020-09-13 12:26:40+00' ) TO ( '2020-09-13 "
       "13:26:40+00' )"},
  };
  for (const RenderCase& c : cases) {
    // EXPECT rather than ASSERT lets the remaining statements be checked after a mismatch.
    EXPECT_EQ(c.build(), c.want) << c.name;
  }
}

TEST(SqlBuilder, ModelWithoutAliasUsesT) {
  EXPECT_EQ(kRevisionHistory.alias(), "t");
  EXPECT_EQ(kRevisionHistory.AcolId(), "t.id");
  EXPECT_EQ(kRevisionHistory.ToAlias("a,b"), "t.a,t.b");
  EXPECT_EQ(kAcqSpec.cols2insertNum(), 8);
}

// Each row is one parenthesised group and numbering runs on across rows, so the next number is
// argN + numCols * numRows: 3 columns, 2 rows from 1 use $1 to $6 and give 7.
TEST(SqlBuilder, ValsExprArgN) {
  struct Case {
    int numCols, numRows, argN;
    std::string text;
    int next;
  };
  // Zero columns write "(default)" per row and use no argument number, so next equals argN. Zero
  // rows differ by column count: with two columns the text is empty, with none there is still one
  // "(default)".
  const Case cases[] = {
      {0, 3, 1, "(default),(default),(default)", 1},
      {2, 1, 5, "($5,$6)", 7},
      {2, 0, 1, "", 1},
      {0, 0, 4, "(default)", 4},
      {0, 1, 1, "(default)", 1},
      {1, 1, 1, "($1)", 2},
      {5, 1, 1, "($1,$2,$3,$4,$5)", 6},
      {6, 1, 1, "($1,$2,$3,$4,$5,$6)", 7},
      {3, 2, 1, "($1,$2,$3),($4,$5,$6)", 7},
      {1, 3, 10, "($10),($11),($12)", 13},
  };
  for (const Case& c : cases) {
    SqlFragment got = ValsExprArgN(c.numCols, c.numRows, c.argN);
    EXPECT_EQ(got.text, c.text) << c.numCols << "," << c.numRows << "," << c.argN;
    EXPECT_EQ(got.nextArgN, c.next) << c.numCols << "," << c.numRows << "," << c.argN;
  }
}

TEST(SqlBuilder, FragmentFunctions) {
  EXPECT_EQ(USetPhrase({"a", "b"}, 3), "a=$3,b=$4");
  // No columns give an empty phrase, which an upsert turns into DO NOTHING.
  EXPECT_EQ(USetPhrase({}, 3), "");

  SqlFragment dnf = WhereDNF({"key_", "type_", "query_ops", "parent"}, 2, 1);
  EXPECT_EQ(dnf.nextArgN, 9);
  // A row count of zero leaves bare parentheses, as WhereIN does below. PostgreSQL does not accept
  // either as a condition, so callers need at least one row or value.
  EXPECT_EQ(WhereDNF({"a"}, 0, 1).text, "()");
  EXPECT_EQ(WhereDNF({"a", "b"}, 1, 4).text, "(a=$4 AND b=$5)");

  SqlFragment in = WhereIN("eps.id", 2, 2);
  EXPECT_EQ(in.text, "eps.id IN ($2,$3)");
  EXPECT_EQ(in.nextArgN, 4);
  EXPECT_EQ(WhereIN("x", 0, 1).text, "x IN ()");

  // Empty entries stay empty and get no prefix, so the number of commas is kept.
  EXPECT_EQ(CSVPrefix("a,,b", "p."), "p.a,,p.b");
  EXPECT_EQ(CSVPrefix("", "p."), "");
  EXPECT_EQ(CSVPrefix("a,", "p."), "p.a,");
  // Unlike CSVPrefix, joining drops empty parts, so an unset column list leaves no stray comma.
  EXPECT_EQ(CSVConcat({"id", "", "x,y"}), "id,x,y");
  EXPECT_EQ(CSVConcat({"", ""}), "");
}

// One star at either end becomes a '%' joined to the placeholder in SQL, and the star is removed
// from the pattern. The caller must bind the returned pattern, not the input, or the stars would
// be matched literally.
TEST(SqlBuilder, WhereLIKE) {
  struct Case {
    const char* input;
    const char* argN;
    bool ok;
    std::string clause, pattern;
  };
  // The refused inputs have nothing left between the stars, a star elsewhere, or a character
  // outside the accepted set. Percent and underscore are wildcards to LIKE and backslash is its
  // escape, so they would change what matches. A refusal also leaves clause and pattern empty, so
  // ok has to be checked first.
  const Case cases[] = {
      {"cpu*", "$2", true, " LIKE ($2 || '%')", "cpu"},
      {"*cpu*", "$3", true, " LIKE ('%' || $3 || '%')", "cpu"},
      {"*cpu.usage", "$1", true, " LIKE ('%' || $1)", "cpu.usage"},
      {"cpu.Usage9", "$1", true, " LIKE ($1)", "cpu.Usage9"},
      {"*", "$1", false, "", ""},
      {"**", "$1", false, "", ""},
      {"", "$1", false, "", ""},
      {"cpu-usage", "$1", false, "", ""},
      {"c*u", "$1", false, "", ""},
      {"***cpu", "$1", false, "", ""},
      {"cpu%", "$1", false, "", ""},
      {"cpu_x", "$1", false, "", ""},
      {"cpu\\", "$1", false, "", ""},
      {"cpu' OR 1=1", "$1", false, "", ""},
  };
  for (const Case& c : cases) {
    LikeClause got = WhereLIKE(c.input, c.argN);
    EXPECT_EQ(got.ok, c.ok) << c.input;
    EXPECT_EQ(got.clause, c.clause) << c.input;
    EXPECT_EQ(got.pattern, c.pattern) << c.input;
  }
}

TEST(SqlBuilder, DegenerateClauses) {
  base::FakeClock clock;
  // An insert whose first column entry is empty names no columns.
  EXPECT_EQ(kStatsData.Insert().Cols("").Values("($1)").Any(),
            "INSERT INTO stats_data AS dtr VALUES ($1)");
  // GROUP BY keeps a trailing blank, so two blanks precede ORDER BY.
  EXPECT_EQ(kCounter.Select().Cols("cid").GroupBy({"cid"}).OrderBy({"cid"}).Any(),
            "SELECT cid FROM counter c GROUP BY cid  ORDER BY cid");
  // An empty SET phrase means DO NOTHING.
  EXPECT_EQ(kCounter.InsertOrSet(clock).Cols2insertValsExpr(1).USet("").Returning("id"),
            "INSERT INTO counter AS c (cid,rids,metric) VALUES ($1,$2,$3) ON CONFLICT "
            "(cid,rids,metric) DO NOTHING RETURNING id");
  // Without a unique key and without OnConflict an upsert has no conflict clause.
  EXPECT_EQ(kAcqSpecXEndpoint.InsertOrSet(clock).Cols2insertValsExpr(2).Any(),
            "INSERT INTO acq_spec_X_endpoint AS acq_endpt (acq_spec_id,endpoint_id) VALUES "
            "($1,$2),($3,$4)");
  // A plain insert with a conflict target of its own.
  EXPECT_EQ(kCounter.Insert()
                .Cols2insertValsExpr(1)
                .OnConflict("cid")
                .USet("metric=EXCLUDED.metric")
                .Any(),
            "INSERT INTO counter AS c (cid,rids,metric) VALUES ($1,$2,$3) ON CONFLICT (cid) DO "
            "UPDATE SET metric=EXCLUDED.metric");
  // An empty condition drops the WHERE keyword, and the statement then covers every row of the
  // table.
  EXPECT_EQ(kCounter.Delete().Where("").Any(), "DELETE FROM counter c");
  EXPECT_EQ(kCounter.Update().USet("metric=$2").Any(), "UPDATE counter SET metric=$2");
  // Zero means unset for both calls, so Limit(0) does not ask for zero rows.
  EXPECT_EQ(kCounter.Select().Cols("id").Limit(0).Offset(0).Any(), "SELECT id FROM counter c");
  EXPECT_EQ(kCounter.Select().Cols("id").OrderBy({"id"}).Limit(10).Offset(1234).Any(),
            "SELECT id FROM counter c ORDER BY id LIMIT 10 OFFSET 1234");
}

TEST(SqlBuilder, FinishingOperations) {
  EXPECT_EQ(kCounter.Select().Cols("id").Where("cid=$1").One(),
            "SELECT id FROM counter c WHERE cid=$1 LIMIT 1");
  // The ORDER BY stays inside the subquery, where it sets the order of the array's elements.
  EXPECT_EQ(kRsrcIdDef.Select().Cols("id").Where("key_=$1").OrderBy({"id"}).Array(),
            "SELECT ARRAY(SELECT id FROM rsrc_id_def rd WHERE key_=$1 ORDER BY id)");
  EXPECT_EQ(kCounter.Select().Cols("id").ArrayAgg("id"),
            "SELECT array_agg(arragg.id) FROM (SELECT id FROM counter c) arragg");
  // With no column named, array_agg gets the derived table's alias, which PostgreSQL reads as the
  // whole row.
  EXPECT_EQ(kCounter.Select().Cols("id").ArrayAgg(""),
            "SELECT array_agg(arragg) FROM (SELECT id FROM counter c) arragg");
  // "*" expands to aliased columns here too. They resolve because the insert declares its alias
  // with AS c.
  EXPECT_EQ(kCounter.Insert().Cols2insertValsExpr(1).Returning("*"),
            "INSERT INTO counter AS c (cid,rids,metric) VALUES ($1,$2,$3) RETURNING "
            "c.id,c.cid,c.rids,c.metric");
  // The temporary model lives until the full expression ends, so it is still there when Any
  // renders the text. Only the first column of the condition gets the cm prefix.
  EXPECT_EQ(kCounter.Select()
                .Cols("c.id,cm.id")
                .Join(TableModel({.name = "counter_metadata", .alias = "cm"}), "counter", "=",
                      "c.id", joinType::kJoin)
                .Any(),
            "SELECT c.id,cm.id FROM counter c JOIN counter_metadata cm ON (cm.counter=c.id)");
}

TEST(SqlBuilder, UpsertKeepsItsFirstSecond) {
  base::FakeClock clock;
  // The command is kept in a variable so that one object can be rendered on both sides of the
  // clock's advance.
  SqlCmd cmd = kCounter.InsertOrSet(clock);
  cmd.Cols2insertValsExpr(1);
  const std::string first = cmd.Returning("id");
  EXPECT_NE(first.find("DO UPDATE SET devnull=1714566896 RETURNING id"), std::string::npos)
      << first;
  clock.Advance(std::chrono::seconds(5));
  // Rendering again must repeat the earlier text, although the clock has moved on by five seconds.
  EXPECT_EQ(cmd.Returning("id"), first);
  // A new command reads the clock afresh: 1714566896 + 5 = 1714566901.
  EXPECT_EQ(kCounter.InsertOrSet(clock).Cols2insertValsExpr(1).Returning("id"),
            "INSERT INTO counter AS c (cid,rids,metric) VALUES ($1,$2,$3) ON CONFLICT "
            "(cid,rids,metric) DO UPDATE SET devnull=1714566901 RETURNING id");
  EXPECT_EQ(sqlSetDevNul(clock), "devnull=1714566901");
}

TEST(SqlBuilder, PrecomputedInserts) {
  // The index is the row count, so a maximum of 3 gives four entries, with an empty one at 0
  // because there is no insert of zero rows.
  std::vector<std::string> inserts = PrecomputeSqlInsert(kStatsData, 3);
  // Has to be an ASSERT, since the lines below index into the vector.
  ASSERT_EQ(inserts.size(), 4u);
  EXPECT_EQ(inserts[0], "");
  EXPECT_EQ(inserts[1],
            "INSERT INTO stats_data AS dtr (rsrcaddr,cntred,tstz,val) VALUES ($1,$2,$3,$4)");
  EXPECT_EQ(inserts[3],
            "INSERT INTO stats_data AS dtr (rsrcaddr,cntred,tstz,val) VALUES ($1,$2,$3,$4),"
            "($5,$6,$7,$8),($9,$10,$11,$12)");
  EXPECT_EQ(PrecomputeSqlInsert(kStatsData, 0), std::vector<std::string>{""});
}

// Never naming columns throws, unlike Cols(""), which counts as a deliberate choice and renders an
// insert without a column list.
TEST(SqlBuilder, InsertOrCopyWithoutColumnsIsABug) {
  EXPECT_THROW(kStatsData.Insert().Values("($1)").Any(), base::Panic);
  EXPECT_THROW(kCounter.InsertOrSet().Any(), base::Panic);
  EXPECT_THROW(kStatsData.CopyIn().Any(), base::Panic);
}

TEST(SqlBuilder, AliasedColumnsArePublishedOnce) {
  // A model of its own, so that the first request for the aliased list happens inside the racing
  // threads.
  const TableModel model({.name = "x", .alias = "x", .colId = "id", .cols2insert = "a,b"});
  // Sized in advance: each thread writes only its own slot, so the vector needs no lock, and the
  // joins make the writes visible to the checks.
  std::vector<const std::string*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value, because the loop changes i while threads are running.
    threads.emplace_back([&, i] { seen[i] = &model.cols2getAliased(); });
  }
  for (std::thread& t : threads) t.join();
  // Compares addresses, not text: every thread must be given the same string object.
  for (const std::string* s : seen) EXPECT_EQ(s, seen.front());
  EXPECT_EQ(*seen.front(), "x.id,x.a,x.b");
}

TEST(SqlBuilder, VerbAndJoinTexts) {
  EXPECT_EQ(sqlVerbText(sqlVerb::kSelect), "SELECT ");
  // This text and COPYIN are not SQL. The rendered statements start with INSERT INTO and COPY, so
  // these two verbs cannot be written out as they are.
  EXPECT_EQ(sqlVerbText(sqlVerb::kInsertSet), "_insert_set_");
  EXPECT_EQ(sqlVerbText(sqlVerb::kCopyIn), "COPYIN ");
  EXPECT_EQ(sqlVerbText(sqlVerb::kDelete), "DELETE ");
  EXPECT_EQ(joinTypeText(joinType::kRightJoin), "RIGHT JOIN");
  EXPECT_EQ(joinTypeText(joinType::kJoin), "JOIN");
}

}  // namespace
}  // namespace peldor::dbs
