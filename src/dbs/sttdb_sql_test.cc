// Statement texts and record forms of the state store that need no database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/encode.h"
#include "dbs/sttdb_providers.h"
#include "dbs/sttdb_prvdr_qsmry.h"
#include "dbs/sttdb_rids.h"

namespace peldor::dbs {
namespace {

TEST(SttdbSql, GetRidsIdStatement) {
  EXPECT_EQ(sqlGetRidsId(1),
            "SELECT id FROM rsrc_id_schema rs WHERE ARRAY_LENGTH(rsrc_id_defs,1)=$5 AND "
            "rsrc_id_defs=(SELECT ARRAY(SELECT id FROM rsrc_id_def rd WHERE (key_=$1 AND "
            "type_=$2 AND query_ops=$3 AND parent=$4) ORDER BY id))");
  // AND binds tighter than OR, so the four-column groups need no parentheses of their own; the
  // outer pair only sets them off. ORDER BY id gives the inner array the ascending order of the
  // stored one, and array equality depends on that order.
  EXPECT_EQ(sqlGetRidsId(2),
            "SELECT id FROM rsrc_id_schema rs WHERE ARRAY_LENGTH(rsrc_id_defs,1)=$9 AND "
            "rsrc_id_defs=(SELECT ARRAY(SELECT id FROM rsrc_id_def rd WHERE (key_=$1 AND "
            "type_=$2 AND query_ops=$3 AND parent=$4 OR key_=$5 AND type_=$6 AND query_ops=$7 "
            "AND parent=$8) ORDER BY id))");
}

TEST(SttdbSql, RidsArgumentsAreFourPerDefinitionInListOrder) {
  std::vector<statsprovider::ResourceIDDef> defs(2);
  defs[0].Key = "vm";
  defs[0].TypeInfo.Type = "VM";
  defs[0].QueryOptions = "EQUAL_ALL";
  defs[0].Parent = "@self";
  defs[1].Key = "@self";
  defs[1].TypeInfo.Type = "HOST";
  defs[1].QueryOptions = "EQUAL";
  // The order differs from the test helper's: query options come before the parent, matching $3
  // and $4 of the statement above. An empty parent still takes its place as an empty text;
  // dropping it would shift the arguments of later definitions.
  const SqlArgs args = tableRsrcIdDef().genArgs(defs);
  std::vector<std::string> texts;
  for (const SqlArg& a : args) texts.push_back(a.Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"vm", "VM", "EQUAL_ALL", "@self", "@self", "HOST",
                                             "EQUAL", ""}));
}

TEST(SttdbSql, SummaryWhereClause) {
  struct Case {
    DbID pid;
    std::string qid;
    std::string where;
    std::vector<std::string> args;
  };
  // A zero provider id and an empty query id each mean no filter on that column. Placeholders
  // count only the conditions in use, so query_id is $1 when alone and $2 after provider_id.
  const Case cases[] = {
      {0, "", "", {}},
      {7, "", "provider_id=$1", {"7"}},
      {0, "q-1", "query_id=$1", {"q-1"}},
      {7, "q-1", "provider_id=$1 AND query_id=$2", {"7", "q-1"}},
  };
  for (const Case& c : cases) {
    SqlArgs args;
    // The call appends to args while it builds the text, so each case starts with an empty list
    // and reads it only afterwards.
    EXPECT_EQ(tblPrvdrQrySmry().whereClause(c.pid, c.qid, args), c.where);
    std::vector<std::string> texts;
    for (const SqlArg& a : args) texts.push_back(a.Text());
    EXPECT_EQ(texts, c.args) << c.where;
  }
}

TEST(SttdbSql, ProviderColumnsAndText) {
  // The expected texts fix the column order as well as the alias prefix, so a moved or added
  // column shows up here.
  EXPECT_EQ(tableProvider().cols2getAliased(),
            "p.id,p.type_,p.id_value,p.scheme,p.source_directory,p.metadata,p.metadata_ts,"
            "p.tracking_sn,p.tracking_sn_ts");
  EXPECT_EQ(tblPrvdrQrySmry().cols2getAliased(),
            "prvdrqsmry.id,prvdrqsmry.provider_id,prvdrqsmry.query_id,prvdrqsmry.interval_millis,"
            "prvdrqsmry.hash,prvdrqsmry.acqSpecIDs");
  Provider p;
  p.Id = 12;
  p.RsrcId = {"HOST", "host-9", "moid"};
  p.SourceDirectory = "inventory";
  p.TrackingSn = 4;
  p.Metadata = R"({"a":1})";
  EXPECT_EQ(p.String(), R"([12] rsrcId={HOST host-9 moid} dir=inventory trkSn=4 meta={"a":1})");
}

TEST(SttdbSql, SummaryJson) {
  PrvdrQrySmry s{.Id = 1,
                 .ProviderId = 2,
                 .QueryId = "q",
                 .IntervalSecs = 20,
                 .Hash = {0x01, 0xff},
                 .AcqSpecIds = std::vector<int64_t>{5, 6}};
  auto [text, err] = base::json::Marshal(s);
  ASSERT_FALSE(err);
  // The hash is written as base64: bytes 01 ff split into the 6-bit values 0, 31 and 60, which are
  // A, f and 8, and one = pads the group. The interval goes out unscaled as 20.
  EXPECT_EQ(text, R"({"id":1,"pid":2,"qid":"q","interval":20,"hash":"Af8=","acqspec-ids":[5,6]})");
}

}  // namespace
}  // namespace peldor::dbs
