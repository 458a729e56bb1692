// Re-upserting 2,000 unchanged counters of one provider, the read-only road every provider
// refresh takes, through the SQLite cache, beside the same re-upserts through the PostgreSQL
// state store on the test PostgreSQL, in the same run.
//
// It starts nothing itself: it reads the PELDOR_TEST_PG* settings that scripts/pg.sh exports and
// measures only the cache when they are absent. It uses a database of its own,
// "peldor_counters_bench", made from resources/sql.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/sync/context.h"
#include "cache/cache.h"
#include "cache/statements.h"
#include "dbs/sttdb.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"

namespace {

using namespace peldor;

constexpr const char* kDb = "peldor_counters_bench";
constexpr int kCounters = 2000;

std::vector<statsprovider::StatsCounter> Catalogue() {
  std::vector<statsprovider::StatsCounter> out(kCounters);
  for (int i = 0; i < kCounters; ++i) {
    statsprovider::StatsCounter& c = out[i];
    c.Cid = statsprovider::CID(fmt::format("cpu.c{}", i));
    c.Metric = fmt::format("cpu.m{}", i % 50);
    c.AddRootRsrcIdDef("@self", "HOST");
    statsprovider::ResourceIDDef vm;
    vm.Key = "vm";
    vm.TypeInfo.Type = "VM";
    vm.Parent = "@self";
    vm.QueryOptions = statsprovider::QueryCapabilitiesEqual;
    c.RsrcIDSchema.push_back(vm);
    for (int e = 0; e < 2; ++e) {
      statsprovider::CounterMetadata m;
      m.Mid = e + 1;
      m.Status = e == 0 ? "DEFAULT" : "CURRENT";
      m.CounterTypeInfo.CounterType = "RATE";
      m.UnitInfo.Unit = "PERCENT";
      m.UnitFactorInfo.UnitFactor = "ONE";
      c.Metadata.push_back(m);
    }
  }
  return out;
}

double Rate(const std::function<bool()>& pass) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!pass()) return -1;
  return kCounters / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double CacheRate(const std::vector<statsprovider::StatsCounter>& cat) {
  std::shared_ptr<cache::Cache> c = cache::Start(base::Context::Background(), "OrlakAgentPlatform");
  auto [pid, err] = cache::insertRow(
      *c->stateDB(), "INSERT INTO provider (type_, id_value, scheme) VALUES ('HOST', 'host-1', '')",
      {});
  if (err) return -1;
  for (const auto& sc : cat) {
    if (c->UpsertStatsCounter(pid, sc, {}).err) return -1;
  }
  return Rate([&] {
    for (const auto& sc : cat) {
      if (c->UpsertStatsCounter(pid, sc, {}).err) return false;
    }
    return true;
  });
}

double PgRate(const std::vector<statsprovider::StatsCounter>& cat) {
  if (!testing::PrepareDatabase(kDb, true, {"20_statedb.sql"})) return -1;
  std::unique_ptr<dbs::StateDB> db =
      dbs::OpenStateDb(testing::TestPgConnString(kDb) + " search_path=peldor_db_schema", 4, 0, 2);
  dbs::Provider p;
  p.RsrcId = {"HOST", "host-1", ""};
  p.Metadata = "{}";
  if (db->InsertProvider(p)) return -1;
  for (const auto& sc : cat) {
    if (db->UpsertStatsCounter(p.Id, sc).err) return -1;
  }
  const double rate = Rate([&] {
    for (const auto& sc : cat) {
      if (db->UpsertStatsCounter(p.Id, sc).err) return false;
    }
    return true;
  });
  std::ignore = db->CloseSttDB();  // The figures are taken; a failed close changes none of them.
  return rate;
}

}  // namespace

int main() {
  const std::vector<statsprovider::StatsCounter> cat = Catalogue();
  const double cacheRate = CacheRate(cat);
  std::printf("counters re-upserted              %d (unchanged, one provider)\n", kCounters);
  std::printf("SQLite cache                      %10.0f counters/s\n", cacheRate);
  if (testing::TestPgConnString().empty()) {
    std::printf("PostgreSQL state store            skipped, no test PostgreSQL (scripts/pg.sh)\n");
    return cacheRate > 0 ? 0 : 1;
  }
  const double pgRate = PgRate(cat);
  std::printf("PostgreSQL state store            %10.0f counters/s\n", pgRate);
  std::printf("cache / PostgreSQL                %10.2f\n", cacheRate / pgRate);
  return cacheRate > 0 && pgRate > 0 ? 0 : 1;
}
