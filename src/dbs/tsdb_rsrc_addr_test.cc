// The statements and arguments of the resource-address operations, and the store's built-in
// configuration.
#include "dbs/tsdb_rsrc_addr.h"

#include <gtest/gtest.h>

#include "dbs/tsdb.h"

namespace peldor::dbs {
namespace {

// Each resource takes four parameters, so two resources use $1 to $8 and the array length comes
// last as $9. The length test matters when one resource is unknown: the inner array then holds a
// single id and could equal a stored one-id address, which $9 = 2 rules out. ORDER BY id is needed
// because array equality depends on element order.
TEST(TsdbRsrcAddrSql, LookupOfAnAddress) {
  EXPECT_EQ(sqlGetSpRsrcAddrInfo(2),
            "SELECT id,end_ex_sec FROM rsrc_addr ra WHERE ARRAY_LENGTH(rsrc_ids,1)=$9 AND "
            "rsrc_ids=(SELECT ARRAY(SELECT id FROM rsrc_id ri WHERE (key_=$1 AND type_=$2 AND "
            "id_value=$3 AND scheme=$4 OR key_=$5 AND type_=$6 AND id_value=$7 AND scheme=$8) "
            "ORDER BY id))");
}

TEST(TsdbRsrcAddrSql, ArgumentsFollowTheInsertColumns) {
  const SqlArgs args =
      tableRsrcId().genArgsSP({{"vm", "VM", "moid", "vm-7"}, {"host", "HOST", "sch", "host-12"}});
  ASSERT_EQ(args.size(), 8u);
  // The tuples put the scheme before the id value, while the columns want the id value first, so
  // the last two of each four swap places.
  const char* want[] = {"vm", "VM", "vm-7", "moid", "host", "HOST", "host-12", "sch"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(args[i].Text(), want[i]) << i;
  // Two resources give 2 * 4 = 8 arguments; the ninth slot leaves room to append the $9 of the
  // lookup without reallocating.
  EXPECT_GE(args.capacity(), 9u);
}

TEST(TsdbRsrcAddrSql, Models) {
  EXPECT_EQ(tableRsrcId().cols2getAliased(), "ri.id,ri.key_,ri.type_,ri.id_value,ri.scheme");
  EXPECT_EQ(tableRsrcId().colsXid(),
            (std::vector<std::string>{"key_", "type_", "id_value", "scheme"}));
  EXPECT_EQ(tableRsrcAddr().cols2insert(), "rsrc_ids,end_ex_sec");
  EXPECT_EQ(tableRsrcAddr().colsUnique(), "rsrc_ids");
}

// Parameters are numbered types first, then (type, id) pairs, then the offset: one type and two
// pairs take $1 and $2 to $5, which leaves $6. An EXCEPT count of 0 means the address holds
// everything asked for.
TEST(TsdbRsrcAddrSql, PagesOfAddresses) {
  struct Case {
    size_t types, ids;
    int limit;
    // An exclusive lower bound on ra.id, not a number of rows to skip; 0 leaves the condition out.
    int64_t offset;
    std::string want;
  } cases[] = {
      {0, 0, 0, 0, "SELECT ra.id FROM rsrc_addr ra ORDER BY ra.id"},
      {0, 0, 900, 1234,
       "SELECT ra.id FROM rsrc_addr ra WHERE ($1) < ra.id ORDER BY ra.id LIMIT 900"},
      {2, 0, 0, 0,
       "SELECT ra.id FROM rsrc_addr ra WHERE 0 = (SELECT COUNT(*) FROM ( (SELECT * FROM "
       "(VALUES($1),($2)) AS zparamtypes) EXCEPT (SELECT type_ FROM rsrc_id ri WHERE ri.id = "
       "ANY(ra.rsrc_ids)) ) AS zCountRemnant) ORDER BY ra.id"},
      {1, 2, 5, 7,
       "SELECT ra.id FROM rsrc_addr ra WHERE 0 = (SELECT COUNT(*) FROM ( (SELECT * FROM "
       "(VALUES($1)) AS zparamtypes) EXCEPT (SELECT type_ FROM rsrc_id ri WHERE ri.id = "
       "ANY(ra.rsrc_ids)) ) AS zCountRemnant) AND 0 = (SELECT COUNT(*) FROM ( (SELECT * FROM "
       "(VALUES($2,$3),($4,$5)) AS zparamrsrcids) EXCEPT (SELECT type_,id_value FROM rsrc_id ri "
       "WHERE ri.id = ANY(ra.rsrc_ids)) ) AS zCountRemnant) AND ($6) < ra.id ORDER BY ra.id "
       "LIMIT 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sqlSelectRsrcAddrsPage(c.types, c.ids, c.limit, c.offset), c.want);
  }
}

TEST(TsdbConfig, BuiltInDefaults) {
  const TsdbConfig& cfg = TsdbConfigDefault();
  EXPECT_EQ(cfg.coalesceTimeSec, 11);
  EXPECT_EQ(cfg.minDPsPerCopyIn, 5);
  EXPECT_EQ(cfg.SizeMaxBytes, 107374182400);
  // Nine tenths of SizeMaxBytes: 107374182400 * 0.9 = 96636764160.
  EXPECT_EQ(cfg.SizeWatermark, 96636764160);
  EXPECT_EQ(cfg.numDPsPerEvalTsdbSize, 1000);
  EXPECT_EQ(cfg.MaxItemsCacheRsrcAddr, 0);
  EXPECT_EQ(cfg.getDbSizeBytes(), 42);
}

}  // namespace
}  // namespace peldor::dbs
