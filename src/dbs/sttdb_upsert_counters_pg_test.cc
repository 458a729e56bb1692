// The upsert of a provider's whole counter list against the test PostgreSQL: what it stores is
// what the upsert of each counter in turn stores, list after list, for one provider and for many
// at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_catalogue_test_util.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

using statsprovider::ResourceIDDef;
using statsprovider::StatsCounter;

// The whole catalogue by the values it holds, not by row ids (which sequences hand out in the
// order of the writes) and without the times of status changes: every definition, schema,
// counter and edition, and every link of a provider (by its id value) with its status.
std::vector<std::string> Catalogue(DbpqOrTx& db) {
  static const std::string defs =
      "(SELECT string_agg(rd.key_||'/'||rd.type_||'/'||rd.query_ops||'/'||rd.parent, ',' ORDER BY "
      "rd.key_,rd.type_,rd.query_ops,rd.parent) FROM rsrc_id_def rd WHERE "
      "rd.id=ANY(rs.rsrc_id_defs))";
  static const std::string counter = "c.cid||' '||c.metric||' ['||" + defs + "||']'";
  static const std::string edition =
      counter + "||' '||cm.mid||' '||cm.s_type||' '||cm.units||' '||cm.scale";
  static const std::string ofCounter =
      " JOIN counter c ON c.id=cm.counter JOIN rsrc_id_schema rs ON rs.id=c.rids";
  static const std::string sql =
      "SELECT 'def '||key_||'/'||type_||'/'||query_ops||'/'||parent FROM rsrc_id_def "
      "UNION ALL SELECT 'schema '||" +
      defs +
      " FROM rsrc_id_schema rs "
      "UNION ALL SELECT 'counter '||" +
      counter +
      " FROM counter c JOIN rsrc_id_schema rs ON "
      "rs.id=c.rids UNION ALL SELECT 'edition '||" +
      edition + " FROM counter_metadata cm" + ofCounter +
      " UNION ALL SELECT 'link '||p.id_value||' '||" + edition +
      "||' '||pc.ed_status FROM provider_x_cntrmeta pc JOIN provider p ON p.id=pc.pid JOIN "
      "counter_metadata cm ON cm.id=pc.counter_metadata" +
      ofCounter + " ORDER BY 1";
  std::vector<std::string> rows;
  base::Error err = db.query(
      [&](const Scanner& row) {
        std::string s;
        base::Error e = row.Scan(&s);
        rows.push_back(std::move(s));
        return e;
      },
      sql);
  EXPECT_FALSE(err) << err.Text();
  return rows;
}

std::vector<ResourceIDDef> HostSchema() { return {Def("@self", "HOST")}; }
std::vector<ResourceIDDef> VmSchema() { return {Def("vm", "VM"), Def("@self", "HOST", "", "ANY")}; }

// One provider's listing, stored in its turn.
struct listing {
  std::string provider;
  std::vector<StatsCounter> counters;
  bool atOnce;  // whether the list goes in one transaction, or is left to each counter's upsert
};

// A first start of two hosts, their later changes, and the lists that cannot go at once.
std::vector<listing> Listings() {
  const StatsCounter cpu = NewCounter("cpu.HOST", "cpu", HostSchema(), {Edition(1)});
  const StatsCounter mem = NewCounter("mem.VM", "mem", VmSchema(), {Edition(1), Edition(2)});
  const StatsCounter net = NewCounter("net.VM", "net", VmSchema(), {Edition(1)});
  StatsCounter memDeprecated = mem;
  memDeprecated.Metadata[1].Status = statsprovider::CounterEditionStatus("DEPRECATED");
  StatsCounter cpuTwoEditions = cpu;
  cpuTwoEditions.Metadata.push_back(Edition(2));
  StatsCounter memOneEdition = mem;
  memOneEdition.Metadata.pop_back();
  StatsCounter tooDeep = NewCounter("deep.VM", "deep", VmSchema(), {Edition(1)});
  for (int i = 0; i < 50; ++i) tooDeep.RsrcIDSchema.push_back(Def("l" + std::to_string(i), "NIC"));
  StatsCounter twice = NewCounter("twice.VM", "twice", VmSchema(), {Edition(1), Edition(1)});
  const StatsCounter disk = NewCounter("disk.VM", "disk", VmSchema(), {Edition(3, "PREVIEW")});
  return {
      {"host-1", {cpu, mem, net}, true},
      // The same counters, one status apart, and a new one beside them.
      {"host-2", {cpu, memDeprecated, net, disk}, true},
      // Nothing changed.
      {"host-1", {cpu, mem, net}, true},
      // A new edition of a stored counter, a status change, an unchanged counter, and a counter
      // the validator refuses.
      {"host-1", {cpuTwoEditions, memDeprecated, tooDeep, net}, true},
      // An edition host-2 is linked to but no longer reports: its link must go.
      {"host-2", {memOneEdition, disk}, false},
      // A counter naming one edition twice cannot be stored; the others are.
      {"host-2", {twice, cpuTwoEditions}, false},
  };
}

class UpsertCountersPg : public SttdbPg {
 protected:
  DbID Provider(const std::string& idValue) {
    auto it = std::find(providers_.begin(), providers_.end(), idValue);
    if (it == providers_.end()) {
      providers_.push_back(idValue);
      pids_.push_back(NewHostProvider(*sttdb_, idValue));
      return pids_.back();
    }
    return pids_[static_cast<std::size_t>(it - providers_.begin())];
  }
  void Forget() {
    providers_.clear();
    pids_.clear();
  }

  std::vector<std::string> providers_;
  std::vector<DbID> pids_;
};

TEST_F(UpsertCountersPg, StoresWhatTheUpsertOfEachCounterStores) {
  std::vector<std::vector<std::string>> oneByOne;
  std::vector<std::vector<bool>> failedOneByOne;
  for (const listing& l : Listings()) {
    const DbID pid = Provider(l.provider);
    std::vector<bool> failed;
    for (const StatsCounter& c : l.counters) {
      failed.push_back(static_cast<bool>(sttdb_->UpsertStatsCounter(pid, c).err));
    }
    failedOneByOne.push_back(failed);
    oneByOne.push_back(Catalogue(*plain_));
  }

  EmptyTables(*plain_);
  Forget();
  std::size_t step = 0;
  for (const listing& l : Listings()) {
    const DbID pid = Provider(l.provider);
    std::optional<UpsertedCounters> stored = sttdb_->UpsertStatsCountersAtOnce(pid, l.counters);
    EXPECT_EQ(stored.has_value(), l.atOnce) << "list " << step;
    if (!stored) stored = upsertCounterByCounter(*sttdb_, pid, l.counters);
    ASSERT_EQ(stored->Counters.size(), l.counters.size());
    for (std::size_t i = 0; i < l.counters.size(); ++i) {
      const UpsertedCounter& c = stored->Counters[i];
      EXPECT_EQ(static_cast<bool>(c.Err), failedOneByOne[step][i]) << "list " << step << " #" << i;
      EXPECT_EQ(c.Id != 0, !c.Err) << "list " << step << " #" << i;
    }
    // Every handle answered names its edition.
    for (const auto& [handle, cidMid] : stored->Handles) {
      auto [got, err] = sttdb_->GetCidMidById(handle);
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(got, cidMid);
    }
    EXPECT_EQ(Catalogue(*plain_), oneByOne[step]) << "list " << step;
    ++step;
  }
}

TEST_F(UpsertCountersPg, AnswersTheHandlesOfEveryStoredEdition) {
  const DbID pid = Provider("host-1");
  const std::vector<StatsCounter> list = {
      NewCounter("cpu.HOST", "cpu", HostSchema(), {Edition(1), Edition(2)}),
      NewCounter("mem.VM", "mem", VmSchema(), {Edition(1)})};
  for (int round = 0; round < 2; ++round) {
    std::optional<UpsertedCounters> stored = sttdb_->UpsertStatsCountersAtOnce(pid, list);
    ASSERT_TRUE(stored.has_value());
    auto [all, err] = sttdb_->SelectCidMids("", "", {});
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(stored->Handles, all) << "round " << round;
  }
}

TEST_F(UpsertCountersPg, ManyProvidersAtOnceStoreWhatTheyStoreOneAfterAnother) {
  constexpr int kProviders = 24;
  std::vector<StatsCounter> list;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "c" + std::to_string(i);
    list.push_back(i % 3 == 0
                       ? NewCounter(name + ".HOST", name, HostSchema(), {Edition(1)})
                       : NewCounter(name + ".VM", name, VmSchema(), {Edition(1), Edition(2)}));
  }
  std::vector<DbID> pids;
  for (int p = 0; p < kProviders; ++p) pids.push_back(Provider("host-" + std::to_string(p)));
  for (DbID pid : pids) {
    for (const StatsCounter& c : list) ASSERT_FALSE(sttdb_->UpsertStatsCounter(pid, c).err);
  }
  const std::vector<std::string> oneAfterAnother = Catalogue(*plain_);

  EmptyTables(*plain_);
  Forget();
  pids.clear();
  for (int p = 0; p < kProviders; ++p) pids.push_back(Provider("host-" + std::to_string(p)));
  // Every provider's first list at the same time, each reversed differently, on a store that
  // holds none of its counters yet.
  std::atomic<int> atOnce = 0;
  std::vector<std::jthread> threads;
  for (int p = 0; p < kProviders; ++p) {
    threads.emplace_back([&, p] {
      std::vector<StatsCounter> mine = list;
      std::rotate(mine.begin(), mine.begin() + p % static_cast<int>(mine.size()), mine.end());
      if (p % 2 == 1) std::reverse(mine.begin(), mine.end());
      if (sttdb_->UpsertStatsCountersAtOnce(pids[static_cast<std::size_t>(p)], mine)) ++atOnce;
    });
  }
  threads.clear();
  EXPECT_EQ(atOnce.load(), kProviders);
  EXPECT_EQ(Catalogue(*plain_), oneAfterAnother);
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
