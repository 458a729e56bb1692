// Resource addresses on a real database: resolution through the cache, the lookup and the
// creation, raising end_ex_sec, races with deleted rows, reads and pages, ghost deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_test_db_util.h"

namespace peldor::dbs {
namespace {

using statsprovider::ResourceAddr;
using statsprovider::ResourceID;
using tsdbtest::GaugeValue;

// Key, type and scheme are fixed, so two ids of one kind differ only in their value.
ResourceID Vm(const std::string& id) { return {"vm", "VM", "moid", id}; }
ResourceID Host(const std::string& id) { return {"host", "HOST", "moid", id}; }

// Each test starts on a fresh schema with a newly opened store. conn_ is a connection apart from
// the store's pool, so tests can read and change rows behind the back of the store and its cache.
class TsdbRsrcAddrPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    tsdbtest::ResetSchema();
    conn_ = std::make_unique<tsdbtest::PgConn>();
    Open(TsdbConfigDefault());
  }
  // The store and the connection go before the schema they use. TearDown also runs when SetUp
  // ended early, hence the check for a configured database.
  void TearDown() override {
    store_.reset();
    conn_.reset();
    if (!peldor::testing::TestPgConnString().empty()) tsdbtest::DropSchema();
  }
  // Replacing the store empties the cache but keeps the rows. The telemetry is registered again so
  // that the gauges show the new store.
  void Open(const TsdbConfig& cfg) {
    store_ = tsdbtest::OpenStore(clock_, "", cfg);
    registerTeleOfTsdb(store_);
  }
  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  DbID Resolve(const ResourceAddr& addr, int64_t endExSec) {
    auto [id, err] = store_->selectUpsertSpRsrcAddr(addr, endExSec);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_GT(id, 0);
    return id;
  }
  int64_t Count(const std::string& table) {
    return std::stoll(conn_->Column("SELECT count(*) FROM " + table).at(0));
  }
  // at(0) throws when the row is missing, so a deleted address fails the test instead of yielding
  // a made-up end.
  int64_t EndExSec(DbID id) {
    return std::stoll(
        conn_->Column("SELECT end_ex_sec FROM rsrc_addr WHERE id=" + std::to_string(id)).at(0));
  }

  base::FakeClock clock_;
  std::unique_ptr<tsdbtest::PgConn> conn_;
  std::shared_ptr<Tsdb> store_;
};

TEST_F(TsdbRsrcAddrPg, TheSameIdsInAnyOrderAreOneAddressAndACachedOneCostsNoStatement) {
  const DbID id = Resolve({Vm("vm-7"), Host("host-12")}, 1000);
  EXPECT_EQ(Count("rsrc_addr"), 1);
  EXPECT_EQ(Count("rsrc_id"), 2);
  const double hits = GaugeValue("tsdb:ra_cache:hits");

  // With the pool closed any statement fails: the answer can only come from the cache.
  ASSERT_FALSE(store_->getDbpq().Close());
  auto [again, err] = store_->selectUpsertSpRsrcAddr({Host("host-12"), Vm("vm-7")}, 1000);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(again, id);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:hits"), hits + 1);
  // An end before the cached one is covered by it, 900 against 1000, so this too is answered with
  // the pool closed.
  EXPECT_EQ(store_->selectUpsertSpRsrcAddr({Vm("vm-7"), Host("host-12")}, 900).value, id);
  // A later end needs the database.
  EXPECT_TRUE(store_->selectUpsertSpRsrcAddr({Vm("vm-7"), Host("host-12")}, 4600).err);
}

// The raise from 1000 to 4600 must reach the row and the cached record alike. If only the row were
// raised, the repeated call with 4600 would not count as a hit.
TEST_F(TsdbRsrcAddrPg, ALaterEndRaisesTheRowAndIsThenCached) {
  const DbID id = Resolve({Vm("vm-1"), Host("host-1")}, 1000);
  EXPECT_EQ(Resolve({Vm("vm-1"), Host("host-1")}, 4600), id);
  EXPECT_EQ(EndExSec(id), 4600);
  const double hits = GaugeValue("tsdb:ra_cache:hits");
  EXPECT_EQ(Resolve({Vm("vm-1"), Host("host-1")}, 4600), id);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:hits"), hits + 1);

  // A fresh store (empty cache) finds the row by lookup, raising its end when needed.
  Open(TsdbConfigDefault());
  EXPECT_EQ(Resolve({Host("host-1"), Vm("vm-1")}, 4600), id);
  // The call before has cached the address with 4600, so 8200 is later than the record and has to
  // reach the row.
  EXPECT_EQ(Resolve({Host("host-1"), Vm("vm-1")}, 8200), id);
  EXPECT_EQ(EndExSec(id), 8200);
  EXPECT_EQ(Count("rsrc_addr"), 1);
  EXPECT_EQ(store_->tele().errsGetSpRsrcAddrInfo.load(), 0);
}

// Five mentions of ids make three rows, as host-1 is shared. The address of host-1 alone is still
// a row of its own: an address matches by its whole set of ids, not by a part of it.
TEST_F(TsdbRsrcAddrPg, AddressesThatShareAnIdShareItsRow) {
  const DbID a = Resolve({Vm("vm-1"), Host("host-1")}, 1000);
  const DbID b = Resolve({Vm("vm-2"), Host("host-1")}, 1000);
  const DbID c = Resolve({Host("host-1")}, 1000);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(Count("rsrc_id"), 3);
  EXPECT_EQ(Count("rsrc_addr"), 3);
}

// Besides the empty address and the repeated key, the list has a space in a key and a comma in a
// type. Each is counted once as a bad address, and rsrc_id stays empty.
TEST_F(TsdbRsrcAddrPg, InvalidAddressesAreBadInputWithoutAStatement) {
  const std::vector<ResourceAddr> bad = {
      {},
      {Vm("vm-1"), ResourceID{"vm", "VM", "moid", "vm-2"}},  // a repeated key
      {ResourceID{"bad key", "VM", "moid", "vm-1"}},
      {ResourceID{"vm", "V,M", "moid", "vm-1"}},
  };
  for (const ResourceAddr& addr : bad) {
    auto [id, err] = store_->selectUpsertSpRsrcAddr(addr, 1000);
    EXPECT_EQ(id, 0);
    ASSERT_NE(err.As<DbpqError>(), nullptr);
    EXPECT_EQ(err.As<DbpqError>()->code, kCodeBadInput);
  }
  EXPECT_EQ(GaugeValue("tsdb:CntBadRsrcAddrs"), static_cast<double>(bad.size()));
  EXPECT_EQ(Count("rsrc_id"), 0);
}

// The cache still holds the old id with end 1000 after the DELETE. Asking for 4600 forces an
// update, which finds no row to change, and the address is created anew; asking for 1000 again
// would have been answered from the cache.
TEST_F(TsdbRsrcAddrPg, ARowDeletedUnderACachedAddressIsARaceAndIsCreatedAgain) {
  LogCapture logs;
  const DbID old = Resolve({Vm("vm-1")}, 1000);
  conn_->Exec("DELETE FROM rsrc_addr");
  const DbID fresh = Resolve({Vm("vm-1")}, 4600);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(EndExSec(fresh), 4600);
  // The failed update is counted and logged although the call as a whole succeeds.
  EXPECT_EQ(GaugeValue("tsdb:errs:UpdateSpRsrcAddrEndEx"), 1);
  EXPECT_NE(logs.Text().find("selectUpsertSpRsrcAddr():updateSpRsrcAddr()"), std::string::npos);
  // The new record is the cached one.
  EXPECT_EQ(Resolve({Vm("vm-1")}, 4600), fresh);
}

TEST_F(TsdbRsrcAddrPg, AFailedCreationIsReturnedAndLeavesNoRow) {
  // NOT VALID spares existing rows but checks new ones, so inserting end 1000 breaks the
  // constraint after the id has been inserted. That makes the empty rsrc_id below a proof of the
  // rollback.
  conn_->Exec("ALTER TABLE rsrc_addr ADD CONSTRAINT no_more CHECK (end_ex_sec < 0) NOT VALID");
  auto [id, err] = store_->selectUpsertSpRsrcAddr({Vm("vm-1")}, 1000);
  EXPECT_EQ(id, 0);
  // 23514 is PostgreSQL's code for a check violation; the server's error reaches the caller
  // unchanged in its state.
  EXPECT_EQ(SqlState(err), "23514") << err.Text();
  EXPECT_EQ(GaugeValue("tsdb:errs:UpsertSpRsrcAddr"), 1);
  EXPECT_EQ(Count("rsrc_id"), 0);  // rolled back with the transaction
  // A failed creation must not be cached, or later calls would get an id without a row.
  EXPECT_EQ(tsdbtest::Internals::CacheRsrcAddrs(*store_).num(), 0);
}

TEST_F(TsdbRsrcAddrPg, GetRsrcAddrReadsTheIdsOfOneAddress) {
  const DbID id = Resolve({Vm("vm-1"), Host("host-1")}, 1000);
  auto [ids, err] = store_->GetRsrcAddr(id);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(ids.size(), 2u);
  // Sorted here so that the test does not depend on the order in which the ids are returned.
  std::sort(ids.begin(), ids.end(),
            [](const DbsRsrcId& a, const DbsRsrcId& b) { return a.Key < b.Key; });
  EXPECT_EQ(ids[0].Key, "host");
  EXPECT_EQ(ids[0].RsrcType, pcommon::RsrcType("HOST"));
  EXPECT_EQ(ids[0].IdValue, "host-1");
  EXPECT_EQ(ids[0].Scheme, "moid");
  EXPECT_EQ(ids[1].Key, "vm");
  EXPECT_GT(ids[1].Id, 0);

  // A positive id without a row gives an empty list and no error, while 0 is refused as bad input.
  auto [none, noneErr] = store_->GetRsrcAddr(id + 1000);
  EXPECT_FALSE(noneErr);
  EXPECT_TRUE(none.empty());
  auto [zero, zeroErr] = store_->GetRsrcAddr(0);
  ASSERT_NE(zeroErr.As<DbpqError>(), nullptr);
  EXPECT_EQ(zeroErr.As<DbpqError>()->code, kCodeBadInput);
}

// Filters narrow the result: an address must contain all the given types and all the given ids.
// HOST with VM leaves out hostOnly and vmOnly, and host-1 with vm-1 leaves only vmHost. The id
// given with "other scheme" still matches one stored under moid, so the scheme takes no part.
TEST_F(TsdbRsrcAddrPg, SelectRsrcAddrsFiltersByTypesAndIdsAndPages) {
  const DbID vmHost = Resolve({Vm("vm-1"), Host("host-1")}, 1000);
  const DbID hostOnly = Resolve({Host("host-1")}, 1000);
  const DbID vmOnly = Resolve({Vm("vm-2")}, 1000);
  const DbID vmHost2 = Resolve({Vm("vm-2"), Host("host-2")}, 1000);

  struct Case {
    std::vector<std::string> types;
    std::vector<pcommon::RsrcId> rsrcIds;
    std::vector<int64_t> want;
  } cases[] = {
      {{}, {}, {vmHost, hostOnly, vmOnly, vmHost2}},
      {{"HOST", "VM"}, {}, {vmHost, vmHost2}},
      {{"VM"}, {}, {vmHost, vmOnly, vmHost2}},
      {{}, {{"HOST", "host-1", ""}}, {vmHost, hostOnly}},
      {{}, {{"HOST", "host-1", "other scheme"}, {"VM", "vm-1", ""}}, {vmHost}},
      {{"VM"}, {{"HOST", "host-2", ""}}, {vmHost2}},
      {{"DVS"}, {}, {}},
  };
  for (const Case& c : cases) {
    auto [ids, err] = store_->SelectRsrcAddrs(c.types, c.rsrcIds);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(ids, c.want);
  }

  // The last argument is the id after which the page starts, itself excluded: after hostOnly come
  // vmOnly and vmHost2. This relies on ids ascending in the order of creation.
  auto [page, err] = store_->SelectRsrcAddrsPage({}, {}, 2, hostOnly);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, (std::vector<int64_t>{vmOnly, vmHost2}));
  // hostOnly follows vmHost but has no VM; it is passed over and does not use up the limit of 1.
  auto [one, err1] = store_->SelectRsrcAddrsPage({"VM"}, {}, 1, vmHost);
  ASSERT_FALSE(err1) << err1.Text();
  EXPECT_EQ(one, std::vector<int64_t>{vmOnly});
}

// The ends are 3600, 7200 and 10800 against a dropped end of 7200, so the first two addresses go,
// the equal one included. host-1 stays because the third address still uses it, while vm-1 and
// vm-2 lose their last user.
TEST_F(TsdbRsrcAddrPg, GhostDeletionRemovesAddressesEndingByTheDroppedEndAndTheirOwnIds) {
  const int64_t E = 7200;
  const DbID early = Resolve({Vm("vm-1"), Host("host-1")}, E - 3600);
  const DbID atE = Resolve({Vm("vm-2"), Host("host-1")}, E);
  const DbID later = Resolve({Vm("vm-3"), Host("host-1")}, E + 3600);
  EXPECT_EQ(tsdbtest::Internals::CacheRsrcAddrs(*store_).num(), 3);

  store_->deleteGhostRsrcAddrs(E);
  EXPECT_EQ(conn_->Column("SELECT id FROM rsrc_addr"),
            std::vector<std::string>{std::to_string(later)});
  EXPECT_EQ(conn_->Column("SELECT id_value FROM rsrc_id ORDER BY id_value"),
            (std::vector<std::string>{"host-1", "vm-3"}));
  EXPECT_EQ(tsdbtest::Internals::CacheRsrcAddrs(*store_).num(), 1);
  EXPECT_EQ(GaugeValue("tsdb:ghost:rsrc_addr:in_mem"), 2);
  EXPECT_EQ(GaugeValue("tsdb:ghost:rsrc_addr"), 2);
  EXPECT_EQ(GaugeValue("tsdb:ghost:rsrc_id"), 2);

  // A resolution after the sweep makes its address anew.
  const DbID again = Resolve({Vm("vm-1"), Host("host-1")}, E + 3600);
  // The address gets a new row id; samples stored under the deleted one do not attach to it.
  EXPECT_NE(again, early);
  EXPECT_NE(again, atE);
  EXPECT_EQ(Count("rsrc_addr"), 2);
}

// Three addresses fill the cache without a reset. The fourth finds it full, so the three are
// dropped and only the fourth remains, with one reset counted.
TEST_F(TsdbRsrcAddrPg, AFullCacheIsEmptiedWhole) {
  TsdbConfig cfg = TsdbConfigDefault();
  cfg.MaxItemsCacheRsrcAddr = 3;
  Open(cfg);
  for (const char* vm : {"vm-1", "vm-2", "vm-3"}) Resolve({Vm(vm)}, 1000);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:num"), 3);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:resets"), 0);
  Resolve({Vm("vm-4")}, 1000);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:num"), 1);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:size"), 1);
  EXPECT_EQ(GaugeValue("tsdb:ra_cache:resets"), 1);
}

}  // namespace
}  // namespace peldor::dbs
