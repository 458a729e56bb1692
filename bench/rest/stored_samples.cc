/*
 * Fills a prepared database with a synthetic load of samples and confirms by row count that it all
 * arrived. The counters go in first through the state store, because the ids read back from it are
 * the handles every sample carries. One batch per timestamp is then built in memory and ingested
 * through the time-series store. That store is closed before a plain connection vacuums, analyses
 * and counts the table, and the count decides success.
 */
#include "stored_samples.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <array>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/sttdb.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_open.h"
#include "testing/catalogue_records.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"

namespace bench {
namespace {

using namespace peldor;

constexpr std::array<const char*, 10> kCids = {
    "cpu.usage",  "cpu.ready", "cpu.wait",   "mem.active",   "mem.consumed",
    "mem.swapin", "disk.read", "disk.write", "net.received", "net.transmitted"};

// Names past the table are made from the index, so k = 10 gives "counter.10" and a shape may ask
// for more than ten counters.
std::string Cid(int k) {
  return k < static_cast<int>(kCids.size()) ? kCids[k] : fmt::format("counter.{}", k);
}

// The edition ids of the shape's counters, each offered by one host provider; empty after a
// message when a row could not be stored.
std::vector<dbs::DbID> StoreCounters(const std::string& connStr, int counters) {
  std::unique_ptr<dbs::StateDB> sttdb = dbs::OpenStateDb(connStr, 1, 0, 1);
  dbs::Provider host;
  host.RsrcId = {"HOST", "host-1", "moid"};
  host.Metadata = R"({"name":"host-1"})";
  base::Error err = sttdb->InsertProvider(host);
  std::vector<dbs::DbID> editions;
  // The first error ends the loop, and a failed provider insert skips it altogether.
  for (int k = 0; k < counters && !err; ++k) {
    statsprovider::StatsCounter c;
    c.Cid = statsprovider::CID(Cid(k));
    c.Metric = Cid(k) + ".average";
    c.RsrcIDSchema.push_back(testing::SchemaLevel("vm", "VM"));
    statsprovider::CounterMetadata& edition = c.Metadata.emplace_back();
    edition.Mid = 1;
    edition.Status = statsprovider::CounterEditionStatus("CURRENT");
    edition.CounterTypeInfo.CounterType = "RATE";
    edition.UnitInfo.Unit = "PERCENT";
    edition.UnitFactorInfo.UnitFactor = "ONE";
    err = sttdb->UpsertStatsCounter(host.Id, c).err;
  }
  if (!err) {
    // Selects without naming the counters just written, so counters already in the database would
    // make the size check below fail.
    auto [cidMids, selectErr] = sttdb->SelectCidMids("", "", {});
    for (const auto& [id, cidMid] : cidMids) editions.push_back(id);
    err = std::move(selectErr);
  }
  std::ignore = sttdb->CloseSttDB();  // the rows are stored, or the run ends here
  if (err || static_cast<int>(editions.size()) != counters) {
    std::fprintf(stderr, "rest_bench: storing the counters failed: %s\n", err.Text().c_str());
    return {};
  }
  return editions;
}

// One execute result: every machine with a value of every edition, two decimals as providers
// report them.
std::vector<statsprovider::Snapshot> ExecuteResult(const SampleShape& shape,
                                                   const std::vector<dbs::DbID>& editions, int t) {
  std::vector<statsprovider::Snapshot> snaps(static_cast<std::size_t>(shape.addresses));
  for (int a = 0; a < shape.addresses; ++a) {
    snaps[a].Resource = {statsprovider::ResourceID{"vm", "VM", "moid", fmt::format("vm-{}", a)}};
    for (std::size_t k = 0; k < editions.size(); ++k) {
      statsprovider::CounterValue& v = snaps[a].Values.emplace_back();
      v.Chandle = editions[k];
      // Repeatable values from 0.00 to 99.99: a = 999, k = 9, t = 99 gives 36963 + 99 + 693 =
      // 37755, modulo 10000 is 7755, stored as 77.55.
      v.Value = static_cast<double>((a * 37 + static_cast<int>(k) * 11 + t * 7) % 10000) / 100;
    }
  }
  return snaps;
}

}  // namespace

bool StoreSamples(const std::string& dbname, const SampleShape& shape) {
  const std::string connStr = testing::TestPgConnString(dbname) + " search_path=peldor_db_schema";
  const std::vector<dbs::DbID> editions = StoreCounters(connStr, shape.counters);
  if (editions.empty()) return false;

  dbs::TsdbConfig cfg = dbs::TsdbConfigDefault();
  std::shared_ptr<dbs::Tsdb> tsdb = dbs::OpenTsdb(connStr, 4, 0, 2, &cfg);
  const int64_t newest = base::UnixSeconds(base::SystemClock().Now()) - 1;
  // Oldest first: with 100 timestamps 20 s apart, t = 0 lies 1980 s before `newest` and t = 99
  // falls on it.
  for (int t = 0; t < shape.timestamps; ++t) {
    tsdb->IngestSpData(base::FromUnix(newest - static_cast<int64_t>(shape.timestamps - 1 - t) *
                                                   shape.interval_secs),
                       ExecuteResult(shape, editions, t), false);
  }
  // Read before the store is closed, and used only in the failure message.
  const int64_t dropped = tsdb->tele().cntDPsDropped.load() + tsdb->tele().cntDPsObsolete.load();
  std::ignore = tsdb->CloseTsDB([] {});  // the count below says whether the samples are there

  // This connection sets no search_path, hence the schema-qualified table names below.
  PGconn* c = PQconnectdb(testing::TestPgConnString(dbname).c_str());
  const bool analysed = testing::PgExec(c, "VACUUM ANALYZE peldor_db_schema.stats_data");
  const std::vector<std::string> count =
      testing::PgColumn(c, "SELECT count(*) FROM peldor_db_schema.stats_data");
  PQfinish(c);
  // Compares the whole table's count as text, "1000000" for the default shape, so rows left from
  // earlier would fail it as missing ones do.
  if (!analysed || count.empty() || count[0] != std::to_string(shape.Total())) {
    std::fprintf(stderr, "rest_bench: %s samples stored of %lld (%lld dropped)\n",
                 count.empty() ? "no count of the" : count[0].c_str(),
                 static_cast<long long>(shape.Total()), static_cast<long long>(dropped));
    return false;
  }
  return true;
}

}  // namespace bench
