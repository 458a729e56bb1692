// Statement texts of the counter catalogue's reads, with every filter and with none.
#include "dbs/sttdb_counters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peldor::dbs {
namespace {

// Renders the bound values as text so that one comparison covers both the values and their order:
// the first entry belongs to $1, the second to $2.
std::vector<std::string> Texts(const SqlArgs& args) {
  std::vector<std::string> out;
  for (const SqlArg& a : args) out.push_back(a.Text());
  return out;
}

TEST(SttdbCountersSql, SelectCounters) {
  SqlArgs args;
  // PostgreSQL requires the DISTINCT ON columns to lead the ORDER BY, so the flag changes both
  // lists together. The trailing ed_status_ts DESC decides which link survives per group: the
  // latest one.
  EXPECT_EQ(sqlSelectCounters(true, 7, "cpu", 1700000000, args),
            "SELECT DISTINCT ON (pc.pid,c.id) "
            "c.id,c.cid,c.rids,c.metric,pc.pid,pc.counter_metadata,pc.ed_status,pc.ed_status_ts "
            "FROM counter c JOIN counter_metadata cm ON (cm.counter=c.id) JOIN "
            "provider_x_cntrmeta pc ON (pc.counter_metadata=cm.id) WHERE pc.pid=$1 AND "
            "c.cid=$2 AND ed_status_ts>=to_timestamp($3) ORDER BY pc.pid,c.id,ed_status_ts DESC");
  EXPECT_EQ(Texts(args), (std::vector<std::string>{"7", "cpu", "1700000000"}));

  SqlArgs none;
  EXPECT_EQ(sqlSelectCounters(false, 0, "", 0, none),
            "SELECT DISTINCT ON (c.id) "
            "c.id,c.cid,c.rids,c.metric,pc.pid,pc.counter_metadata,pc.ed_status,pc.ed_status_ts "
            "FROM counter c JOIN counter_metadata cm ON (cm.counter=c.id) JOIN "
            "provider_x_cntrmeta pc ON (pc.counter_metadata=cm.id) ORDER BY c.id,ed_status_ts "
            "DESC");
  EXPECT_TRUE(none.empty());

  // A left-out filter moves the later placeholders down.
  SqlArgs some;
  // With pid 0 left out, the cid takes $1 and the time $2, where the full statement has them at $2
  // and $3.
  const std::string sql = sqlSelectCounters(false, 0, "cpu", 5, some);
  EXPECT_NE(sql.find(" WHERE c.cid=$1 AND ed_status_ts>=to_timestamp($2) ORDER BY"),
            std::string::npos)
      << sql;
}

TEST(SttdbCountersSql, SelectCounterMetadata) {
  SqlArgs args;
  // Here the last sort column is ed_status in ascending order, so the link kept is the one with
  // the lowest status text, not the latest one as in SelectCounters.
  EXPECT_EQ(sqlSelectCounterMetadata(true, 7, 9, 1700000000, "=", "CURRENT", args),
            "SELECT DISTINCT ON (pc.pid,cm.counter,cm.id) "
            "cm.id,cm.counter,cm.mid,cm.s_type,cm.units,cm.scale,pc.pid,pc.counter_metadata,"
            "pc.ed_status,pc.ed_status_ts FROM counter_metadata cm JOIN provider_x_cntrmeta pc "
            "ON (pc.counter_metadata=cm.id) WHERE pc.pid=$1 AND cm.counter=$2 AND "
            "ed_status_ts>=to_timestamp($3) AND ed_status=$4 ORDER BY "
            "pc.pid,cm.counter,cm.id,ed_status");
  EXPECT_EQ(Texts(args), (std::vector<std::string>{"7", "9", "1700000000", "CURRENT"}));

  SqlArgs none;
  EXPECT_EQ(sqlSelectCounterMetadata(false, 0, 0, 0, "", "CURRENT", none),
            "SELECT DISTINCT ON (cm.counter,cm.id) "
            "cm.id,cm.counter,cm.mid,cm.s_type,cm.units,cm.scale,pc.pid,pc.counter_metadata,"
            "pc.ed_status,pc.ed_status_ts FROM counter_metadata cm JOIN provider_x_cntrmeta pc "
            "ON (pc.counter_metadata=cm.id) ORDER BY cm.counter,cm.id,ed_status");
  EXPECT_TRUE(none.empty());  // no comparison: the status is ignored

  SqlArgs ne;
  const std::string sql = sqlSelectCounterMetadata(false, 0, 0, 0, "<>", "REMOVED", ne);
  // The operator becomes part of the text, while the status stays a placeholder.
  EXPECT_NE(sql.find(" WHERE ed_status<>$1 ORDER BY"), std::string::npos) << sql;
}

TEST(SttdbCountersSql, OnlyTheListedComparisonsAreAccepted) {
  // The empty string is accepted and stands for no comparison. The match is exact: a blank before
  // or after the operator is refused, and so is "!=", although PostgreSQL would take it as "<>".
  for (const char* ok : {"", "<", "<=", "=", "<>", ">=", ">"}) {
    EXPECT_TRUE(isAcceptedEdStatusCmpr(ok)) << ok;
  }
  for (const char* bad : {"==", "!=", "LIKE", "=$1 OR 1=1 --", " =", "= "}) {
    EXPECT_FALSE(isAcceptedEdStatusCmpr(bad)) << bad;
  }
}

TEST(SttdbCountersSql, SelectCidMids) {
  // The stars are stripped from the bound value, "*usage*" becoming "usage", and return as '%' in
  // the text. The type filter subtracts the schema's types from the requested ones and demands
  // that zero remain, so every requested type has to be present.
  const cidMidsQuery all = sqlSelectCidMids("cpu", "*usage*", {"HOST", "VM"});
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.sqlcmd,
            "SELECT DISTINCT ON (cm.id) cm.id,cid,mid FROM counter_metadata cm JOIN counter c ON "
            "(c.id=cm.counter) JOIN rsrc_id_schema rs ON (rs.id=c.rids) WHERE cid=$1 AND metric "
            "LIKE ('%' || $2 || '%') AND 0 = (SELECT COUNT(*) FROM ( (SELECT * FROM "
            "(VALUES($3),($4)) AS zparamtypes) EXCEPT (SELECT type_ FROM rsrc_id_def rd WHERE "
            "rd.id = ANY(rs.rsrc_id_defs)) ) AS zCountRemnant)");
  EXPECT_EQ(Texts(all.args), (std::vector<std::string>{"cpu", "usage", "HOST", "VM"}));

  // With no types to check, the join to rsrc_id_schema is left out as well.
  const cidMidsQuery none = sqlSelectCidMids("", "", {});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.sqlcmd,
            "SELECT DISTINCT ON (cm.id) cm.id,cid,mid FROM counter_metadata cm JOIN counter c ON "
            "(c.id=cm.counter)");

  struct Case {
    const char* metric;
    const char* like;  // empty: refused
  };
  // A star is understood only at either end, and something must be left once the stars are gone,
  // so "*" and "**" are refused. The characters % and _ are wildcards of LIKE itself, and a metric
  // that contains them is refused too.
  const Case cases[] = {
      {"cpu*", " WHERE metric LIKE ($1 || '%')"},
      {"*cpu", " WHERE metric LIKE ('%' || $1)"},
      {"cpu.usage", " WHERE metric LIKE ($1)"},
      {"*", ""},
      {"**", ""},
      {"cpu-x", ""},
      {"cpu_%", ""},
      {"cpu'--", ""},
  };
  for (const Case& c : cases) {
    const cidMidsQuery q = sqlSelectCidMids("", c.metric, {});
    // An empty expected text means a refusal, and then only the ok flag is checked.
    EXPECT_EQ(q.ok, *c.like != '\0') << c.metric;
    if (q.ok) {
      EXPECT_NE(q.sqlcmd.find(c.like), std::string::npos) << c.metric << ": " << q.sqlcmd;
    }
  }
}

}  // namespace
}  // namespace peldor::dbs
