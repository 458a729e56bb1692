// The stats controller's store road over the test PostgreSQL: results of 1,000 values each
// (100 resources x 10 counters), one per second of time, posted to the controller as fast as its
// channel takes them, routed to the data-access manager in mixed mode with push inactive; beside
// IngestSpData of the same results called on the same manager in a plain loop, in the same run.
//
//   scntrlr_bench [results, default 20000] [rounds, default 3]
//
// A post that finds the channel full is a spill: counted, and posted again (with a fresh copy,
// as the controller owns what it was given) after a pause of 1 ms. Each side starts on an emptied
// table and ends when every row is stored and the store's buffers are flushed (for the
// controller: its shutdown drain and flush); both must leave results x 1,000 rows. Every round's
// times are printed, then min / median / max over the rounds; the loggers log at info level, as
// the service does by default.
//
// It starts nothing itself: it reads the PELDOR_TEST_PG* settings that scripts/pg.sh exports and
// skips with a message when they are absent. It uses two databases of its own,
// "peldor_scntrlr_bench_core" and "peldor_scntrlr_bench", made from resources/sql.
#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../machine_load.h"
#include "../spread.h"
#include "dataaccessmgr/dataaccessmgr.h"
#include "plogger/loggers.h"
#include "stats_controller/stats_controller.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"
#include "testing/temp_dir.h"

namespace {

using namespace peldor;
using namespace std::chrono_literals;

constexpr const char* kCoreDb = "peldor_scntrlr_bench_core";
constexpr const char* kStateDb = "peldor_scntrlr_bench";
constexpr int kResources = 100;
constexpr int kCounters = 10;

class inactivePush final : public communicationmgr::CommunicationManager {
 public:
  bool IsActive() const override { return false; }
  bool PostData(const communicationmgr::CommonDataBatch&) override { return true; }
};

class noHandles final : public ppm::CounterMetadata {
 public:
  ppm::CidMidFromChandle GetCidMidFromChandle(int64_t) override { return {}; }
};

statsprovider::ExecuteResult Template() {
  statsprovider::ExecuteResult r;
  r.Query = "q-bench";
  r.Snapshots.resize(kResources);
  for (int a = 0; a < kResources; ++a) {
    r.Snapshots[a].Resource = {
        statsprovider::ResourceID{"vm", "VM", "moid", fmt::format("vm-{}", a)}};
    for (int k = 0; k < kCounters; ++k) {
      r.Snapshots[a].Values.push_back({.Chandle = 1001 + k, .Value = a * 0.25 + k, .CID = {}});
    }
  }
  return r;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct run {
  std::shared_ptr<dataaccess::DataAccessInterface> data;
  PGconn* conn = nullptr;
  statsprovider::ExecuteResult result;
  int64_t firstSecond = 0;
  int results = 0;
};

bool Reset(const run& r) {
  return testing::PgExec(r.conn, "TRUNCATE stats_data; DELETE FROM rsrc_addr; DELETE FROM rsrc_id");
}

bool StoredAll(const run& r, const char* side) {
  const std::vector<std::string> n = testing::PgColumn(r.conn, "SELECT count(*) FROM stats_data");
  const std::string want = std::to_string(int64_t{r.results} * kResources * kCounters);
  if (!n.empty() && n[0] == want) return true;
  std::fprintf(stderr, "scntrlr_bench: %s left %s rows, not %s\n", side,
               n.empty() ? "?" : n[0].c_str(), want.c_str());
  return false;
}

bool PlainLoop(const run& r, double& seconds, int64_t&) {
  if (!Reset(r)) return false;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < r.results; ++i) {
    r.data->IngestSpData(base::FromUnix(r.firstSecond + i), r.result.Snapshots, false);
  }
  if (base::Error err = r.data->FlushBuffers()) {
    std::fprintf(stderr, "scntrlr_bench: flush: %s\n", err.Text().c_str());
    return false;
  }
  seconds = Seconds(std::chrono::steady_clock::now() - t0);
  return StoredAll(r, "IngestSpData");
}

bool Controller(const run& r, double& seconds, int64_t& spills) {
  if (!Reset(r)) return false;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  stats_controller::Config c;
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  c.Tsdb = r.data;
  c.ChandleView = std::make_shared<noHandles>();
  c.CommMgr = std::make_shared<inactivePush>();
  const pcommon::RsrcId provider{"HOST", "host-1", "moid"};
  const auto t0 = std::chrono::steady_clock::now();
  stats_controller::Handles h = stats_controller::Start(ctx, c);
  spills = 0;
  for (int i = 0; i < r.results; ++i) {
    for (;;) {
      auto res = std::make_unique<statsprovider::ExecuteResult>(r.result);
      res->Timestamp.unix_seconds = r.firstSecond + i;
      if (h.controller->PostData(provider, std::move(res))) break;
      ++spills;
      std::this_thread::sleep_for(1ms);
    }
  }
  cancel();
  h.join.Shutdown.Wait();
  seconds = Seconds(std::chrono::steady_clock::now() - t0);
  return StoredAll(r, "the stats controller");
}

}  // namespace

int main(int argc, char** argv) {
  const int results = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (testing::TestPgMissing("scntrlr_bench")) return 0;
  plogger::GetLogger();
  if (base::Error err = plogger::SetLoggerLevel(plogger::Level::Info)) {
    std::fprintf(stderr, "scntrlr_bench: %s\n", err.Text().c_str());
    return 1;
  }
  if (!testing::PrepareDatabase(kCoreDb, true, {"10_coredb.sql"}) ||
      !testing::PrepareDatabase(kStateDb, true, {"20_statedb.sql", "30_tsdb.sql"})) {
    std::fprintf(stderr, "scntrlr_bench: could not prepare the databases\n");
    return 1;
  }
  const testing::TempDir dir;
  dataaccessmgr::Config dc;
  dc.DbsConfig.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  dc.DbsConfig.PostgresCoredb =
      testing::TestPgConnString(kCoreDb) + " options='-c search_path=peldor_coredb_schema'";
  const std::string stateConn =
      testing::TestPgConnString(kStateDb) + " options='-c search_path=peldor_db_schema'";
  dc.DbsConfig.PostgresSttdb = stateConn;
  dc.DbsConfig.CoredbSecretKeyFile = dir.Write("secret.key", std::string(128, 'a'), 0600);
  auto [dataCtx, dataCancel] = base::WithCancel(base::Context::Background());

  run r;
  r.data = dataaccessmgr::Start(dataCtx, dc);
  r.conn = PQconnectdb(stateConn.c_str());
  if (PQstatus(r.conn) != CONNECTION_OK) {
    std::fprintf(stderr, "scntrlr_bench: %s\n", PQerrorMessage(r.conn));
    return 1;
  }
  r.result = Template();
  r.results = results;
  r.firstSecond = base::UnixSeconds(base::SystemClock().Now()) - results;
  // The partitions of every second, made once, so that neither side makes them.
  for (int i = 0; i < results; ++i)
    r.data->IngestSpData(base::FromUnix(r.firstSecond + i), {}, false);

  std::printf(
      "results: %d of %d values (%d resources x %d counters), one per second; %d rounds; load "
      "average at start %s\n",
      results, kResources * kCounters, kResources, kCounters, rounds, bench::LoadAverage().c_str());
  using sideFunc = bool (*)(const run&, double&, int64_t&);
  struct side {
    const char* name;
    sideFunc fn;
    std::vector<double> seconds;
    std::vector<double> spills;
  };
  side sides[] = {{"stats controller", Controller, {}, {}},
                  {"IngestSpData loop", PlainLoop, {}, {}}};
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      side& s = sides[(k + round) % 2];
      double seconds = 0;
      int64_t spills = 0;
      if (!s.fn(r, seconds, spills)) return 1;
      s.seconds.push_back(seconds);
      s.spills.push_back(static_cast<double>(spills));
    }
    ratios.push_back(sides[0].seconds.back() / sides[1].seconds.back());
    std::printf(
        "round %d (%s first): stats controller %.2f s (%lld spills), IngestSpData loop %.2f s; "
        "ratio %.2f\n",
        round + 1, sides[round % 2].name, sides[0].seconds.back(),
        static_cast<long long>(sides[0].spills.back()), sides[1].seconds.back(), ratios.back());
    std::fflush(stdout);
  }
  const double values = static_cast<double>(results) * kResources * kCounters;
  std::printf("load average at end %s\nmin / median / max over %d rounds:\n",
              bench::LoadAverage().c_str(), rounds);
  for (const side& s : sides) {
    const bench::Spread spread = bench::SpreadOf(s.seconds);
    std::printf("  %-18s %s s (median %.0f values/s)\n", s.name, bench::SpreadText(spread).c_str(),
                values / spread.median);
  }
  std::printf("  spills while posting  %s\n",
              bench::SpreadText(bench::SpreadOf(sides[0].spills), "%.0f").c_str());
  std::printf("  stats controller / IngestSpData loop  %s  (time ratio)\n",
              bench::SpreadText(bench::SpreadOf(ratios)).c_str());
  PQfinish(r.conn);
  std::ignore = r.data->CloseDBs();  // The figures are taken; a failed close changes none of them.
  dataCancel();
  return 0;
}
