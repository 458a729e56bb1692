// The data road under a fleet: the service (peldor::Main, in this process) collecting from the
// simulated host fleet (tools/host_fleet.cc, a process of its own) into the test PostgreSQL, with
// the management stand-in (tools/mgmt_standin.cc, a process of its own) holding the fleet's
// estate. Each host gets one spec of all its virtual-machine counters over all its machines
// (testing/estate_specs.h), stored before the service starts. At the full scale, 2,000 hosts of
// 20 machines and 50 counters every 20 s, the fleet produces 100,000 samples per second.
//
//   dataroad_bench [hosts, default 2000] [intervals measured, default 6] [machines per host,
//                  default 20] [counters per machine, default 50] [interval, default 20]
//                  [slow every, default 0] [slow seconds, default 40]
//
// With "slow every" K above 0, every K-th host of the fleet (10: a tenth of them; 1: all) answers
// each execution of a query only after "slow seconds" (the fleet's --slow-every and --slow-secs).
// Executions are then always under way, so the window has no quiet edges: it is read at once,
// and is the `intervals` whole intervals of seconds after the first reading's last second handled.
// What it shows then is that every other host's executions due were posted in every second: for
// each machine of a host that answers at once, the seconds of the window that hold its rows,
// which must be one per interval, and the rows of those machines, which must be all of theirs.
//
// While it waits for every query to be realised (a provider query summary per host) it prints the
// time from serving to every host's catalogue stored (its tracking serial number saved after a
// listing) and to every query realised, the provider manager's events that a channel could not take
// at once ("ppm.events-dropped-count"), the connections the state store opened meanwhile
// (PostgreSQL's count of sessions) and, when its bound ends first, the hosts not realised by name.
// Once every query is realised, and an interval (and a slow host's delay) and ten seconds more have
// passed (the first results of the queries realised last register their resource addresses
// meanwhile), it measures whole intervals between two readings, each taken at the first quiet
// instant from the start of a second (see Read): the sampling manager has handed out the queries
// due up to the current second and has no execution under way (both read through its process-wide
// accessor, sampling_manager/progress.h), and no count moved while they were read. The window's
// seconds are those after the first reading's last second handled, up to the last reading's. It
// prints: the seconds handled against the window's (the observations of "sm.queries-to-execute",
// one per second, however late its tick; a second missed is the difference); the executions due in
// those seconds (the observations' sum: queries handed out, not those skipped because still
// executing) against the results posted to the stats controller ("scntrlr.data-channeled-count"),
// both over the same seconds, so they are equal unless some executions failed
// ("sm.queries-retry-count"; a retry's result posts later), were not found
// ("sm.queries-not-found-count") or had their results spilled ("scntrlr.data-spilled-out-count",
// "sm.spill-post-data-count"); the push spills ("scntrlr.cdf-post-spilled-out"); the samples stored
// per second (rows of stats_data stamped in the window's seconds); the CPU of the service (this
// process) and of the fleet (user and system seconds over wall seconds); and this process's live
// heap at the window's end per host (the C library's bytes in use, less those in use before the
// service started), its resident memory and its threads. After the service has stopped,
// PostgreSQL's own rate in the same run: one binary COPY, on one connection, of as many rows of the
// same shape into a scratch copy of stats_data, and the ratio of the two rates. The figures are
// printed, not judged.
//
// It starts no PostgreSQL itself: it reads the PELDOR_TEST_PG* settings that scripts/pg.sh
// exports and skips with a message when they are absent. Its databases are its own
// ("peldor_dataroad_bench_coredb", "peldor_dataroad_bench_db"), made afresh from resources/sql.
#include <libpq-fe.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../machine_load.h"
#include "../process_memory.h"
#include "base/clock/clock.h"
#include "base/metrics/counter.h"
#include "base/metrics/metric_family.h"
#include "base/metrics/registry.h"
#include "base/proc/signal_hub.h"
#include "dbs/coredb.h"
#include "dbs/dbpq/copy_in_rows.h"
#include "main/startup.h"
#include "sampling_manager/progress.h"
#include "testing/estate_specs.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"
#include "testing/qbx_estate.h"
#include "testing/source_root.h"
#include "testing/temp_dir.h"

namespace {

using namespace peldor;

constexpr const char* kCoreDb = "peldor_dataroad_bench_coredb";
constexpr const char* kStateDb = "peldor_dataroad_bench_db";
constexpr const char* kUser = "peldor-bench";

double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A counter's or gauge's value, or a summary's observation count and sum, in the process's
// registry.
struct metricValue {
  double value = 0;
  double count = 0;
};

metricValue Metric(const std::string& registryName) {
  auto registered = base::metrics::DefaultRegistry().Lookup(registryName);
  if (!registered) return {};
  std::vector<base::metrics::MetricFamily> families;
  registered->collector->Collect(families);
  if (families.empty() || families[0].metrics.empty()) return {};
  const base::metrics::Metric& m = families[0].metrics[0];
  if (m.counter) return {*m.counter, 0};
  if (m.gauge) return {*m.gauge, 0};
  if (m.summary) return {m.summary->sample_sum, static_cast<double>(m.summary->sample_count)};
  return {};
}

constexpr const char* kSpills[3] = {"scntrlr:data_spilled_out_count", "sm:spill_post_data_count",
                                    "scntrlr:cdf_post_spilled_out"};

// The sampling manager's and the stats controller's counts that a window's figures are
// differences of.
struct counts {
  // Seconds handled: the summary's observations, one per second.
  double seconds = 0;
  double due = 0;
  double posted = 0;
  double retried = 0;
  double notFound = 0;
  double spills[3] = {};
  bool operator==(const counts&) const = default;
};

counts Counts() {
  counts c;
  const metricValue due = Metric("sm:queries_to_execute");
  c.seconds = due.count;
  c.due = due.value;
  c.posted = Metric("scntrlr:data_channeled_count").value;
  c.retried = Metric("sm:queries_retry_count").value;
  c.notFound = Metric("sm:queries_not_found_count").value;
  for (int i = 0; i < 3; ++i) c.spills[i] = Metric(kSpills[i]).value;
  return c;
}

counts Delta(const counts& a, const counts& b) {
  counts d{b.seconds - a.seconds, b.due - a.due, b.posted - a.posted, b.retried - a.retried,
           b.notFound - a.notFound};
  for (int i = 0; i < 3; ++i) d.spills[i] = b.spills[i] - a.spills[i];
  return d;
}

// How long a reading waits for a quiet instant: longer than a catch-up of a minute's executions
// takes.
constexpr double kQuietBound = 60;

// What the figures of a window are differences of.
struct reading {
  double wall = 0;
  counts c;
  // The last second whose due queries the counts include.
  double lastSecond = 0;
  // Taken at a quiet instant; else the last try within the bound.
  bool quiet = false;
  double serviceCpu = 0;
  double fleetCpu = 0;
};

// Names of the estate's hosts without a provider query summary, at most `most` of them, and how
// many there are.
std::pair<std::string, std::size_t> Unrealised(const testing::QbxEstate& estate,
                                               const std::vector<std::string>& realised,
                                               std::size_t most) {
  std::vector<std::string> done = realised;
  std::sort(done.begin(), done.end());
  std::string names;
  std::size_t n = 0;
  for (const testing::QbxEstateHost& h : estate.hosts()) {
    if (std::binary_search(done.begin(), done.end(), h.id)) continue;
    if (n++ < most) names += (names.empty() ? "" : ", ") + h.id;
  }
  if (n > most) names += ", ...";
  return {names, n};
}

// A reading at the first quiet instant from now, within `bound` seconds: one when the sampling
// manager has handed out the queries due up to the current second, has no execution in progress
// (retry attempts included), and none of the counts moved while that was read. The executions in
// progress rise before an execution is counted due and fall once its outcome is counted, so at
// such an instant every execution due in the seconds counted so far has posted its result or been
// counted as spilled, failed or not found, and no result of a later second has been posted: a
// window between two readings counts the executions due in its seconds and their results, a second
// handled late, in a catch-up, included on the side it belongs to.
reading Read(pid_t fleet, double bound) {
  reading r;
  const double until = Now() + bound;
  for (;;) {
    const double second = std::floor(Now());
    const counts before = Counts();
    const sampling_manager::Progress progress = sampling_manager::ReadProgress();
    const bool idle = progress.executionsInProgress == 0;
    r.lastSecond = static_cast<double>(progress.lastSecondHandled);
    r.c = Counts();
    r.quiet = idle && r.lastSecond >= second && r.c == before;
    if (r.quiet || Now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.wall = Now();
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  r.serviceCpu = static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                 static_cast<double>(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
  r.fleetCpu = bench::CpuSeconds(fleet);
  return r;
}

class Conn {
 public:
  explicit Conn(const std::string& db)
      : c_(PQconnectdb((testing::TestPgConnString(db) +
                        " options='-c search_path=peldor_db_schema,peldor_coredb_schema'")
                           .c_str())) {}
  ~Conn() { PQfinish(c_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  PGconn* get() const { return c_; }
  std::int64_t Count(const std::string& sql) const {
    const std::vector<std::string> col = testing::PgColumn(c_, sql);
    return col.empty() ? -1 : std::stoll(col[0]);
  }

 private:
  PGconn* c_;
};

// A program of tools/ as a child with standard error into `log`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(log.c_str(), "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool WaitForFile(const std::string& path, pid_t child) {
  for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::filesystem::exists(path);
}

void Stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

// PostgreSQL's rate for `rows` rows shaped as the road's: one binary COPY on one connection into
// a scratch copy of stats_data with the partitions' key; rows per second, or 0 when it failed.
double CopyRate(std::int64_t rows, int machines, int counters, int interval) {
  Conn c(kStateDb);
  if (!testing::PgExec(c.get(),
                       "DROP TABLE IF EXISTS stats_data_copy_bench; CREATE TABLE "
                       "stats_data_copy_bench (LIKE stats_data, PRIMARY KEY (tstz, rsrcaddr, "
                       "cntred))")) {
    return 0;
  }
  PGconn* pg = c.get();
  const auto start = std::chrono::steady_clock::now();
  PGresult* r = PQexec(pg,
                       "COPY stats_data_copy_bench (rsrcaddr,cntred,tstz,val) FROM STDIN "
                       "(FORMAT binary)");
  const bool started = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  if (!started) return 0;
  dbs::copyInRows out([pg](std::string& buf) {
    const bool sent = PQputCopyData(pg, buf.data(), static_cast<int>(buf.size())) == 1;
    buf.clear();
    return sent ? base::Error{} : base::Error::New(PQerrorMessage(pg));
  });
  const base::Time base = base::FromUnix(std::time(nullptr), 0);
  std::int64_t written = 0;
  for (std::int64_t slot = 0; written < rows; ++slot) {
    const base::Time at = base + std::chrono::seconds(slot * interval);
    for (int m = 1; m <= machines && written < rows; ++m) {
      for (int k = 1; k <= counters && written < rows; ++k, ++written) {
        out.beginRow(4);
        out.int8(m);
        out.int8(k);
        out.timestamptz(at);
        out.float8(m * 0.25 + k);
        if (out.endRow()) return 0;
      }
    }
  }
  if (out.finish() || PQputCopyEnd(pg, nullptr) != 1) return 0;
  bool ok = true;
  while ((r = PQgetResult(pg)) != nullptr) {
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ignore = testing::PgExec(pg, "DROP TABLE stats_data_copy_bench");
  return ok && seconds > 0 ? static_cast<double>(rows) / seconds : 0;
}

struct scale {
  int hosts = 2000;
  int intervals = 6;
  int vms = 20;
  int counters = 50;
  int interval = 20;
  int slowEvery = 0;
  int slowSecs = 40;
};

int Arg(int argc, char** argv, int i, int fallback, int least = 1) {
  return argc > i ? std::max(least, std::atoi(argv[i])) : fallback;
}

// The threads of this process.
long Threads() {
  long n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// For a fleet with slow hosts: how many machines of the hosts that answer at once have rows in
// exactly `due` seconds of [from, to), and their rows there.
struct fastCoverage {
  std::size_t machines = 0;
  std::size_t complete = 0;
  std::int64_t rows = 0;
};

fastCoverage FastCoverage(const Conn& c, const testing::QbxEstate& estate, int slowEvery,
                          long long from, long long to, std::int64_t due) {
  fastCoverage f;
  // A machine's resource id carries its managed-object id, or its instance uuid.
  std::map<std::string, bool> fastMachine;  // id: of a host that answers at once
  for (std::size_t i = 0; i < estate.hosts().size(); ++i) {
    const bool slow = i % static_cast<std::size_t>(slowEvery) == 0;
    for (const testing::QbxVm& vm : estate.hosts()[i].vms) {
      fastMachine[vm.id] = !slow;
      fastMachine[vm.instance_uuid] = !slow;
      f.machines += slow ? 0 : 1;
    }
  }
  const std::string window = "sd.tstz >= to_timestamp(" + std::to_string(from) +
                             ") AND sd.tstz < to_timestamp(" + std::to_string(to) + ")";
  for (const std::string& row : testing::PgColumn(
           c.get(),
           "SELECT ri.id_value || ' ' || count(DISTINCT sd.tstz) || ' ' || count(*) FROM "
           "stats_data sd JOIN rsrc_addr ra ON ra.id = sd.rsrcaddr JOIN rsrc_id ri ON ri.id = "
           "ANY(ra.rsrc_ids) AND ri.type_ = 'VM' WHERE " +
               window + " GROUP BY ri.id_value")) {
    std::istringstream fields(row);
    std::string id;
    std::int64_t seconds = 0;
    std::int64_t rows = 0;
    fields >> id >> seconds >> rows;
    auto it = fastMachine.find(id);
    if (it == fastMachine.end() || !it->second) continue;
    f.rows += rows;
    if (seconds == due) ++f.complete;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: the service's servers wait for the signal the benchmark sends.
  base::proc::SignalHub::Process();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (testing::TestPgMissing("dataroad_bench")) return 0;
  const scale s{Arg(argc, argv, 1, 2000), Arg(argc, argv, 2, 6),  Arg(argc, argv, 3, 20),
                Arg(argc, argv, 4, 50),   Arg(argc, argv, 5, 20), Arg(argc, argv, 6, 0, 0),
                Arg(argc, argv, 7, 40)};
  const bool slowFleet = s.slowEvery > 0;
  if (!testing::PrepareDatabase(kCoreDb, true, {"10_coredb.sql"}) ||
      !testing::PrepareDatabase(kStateDb, true, {"20_statedb.sql", "30_tsdb.sql"})) {
    return 1;
  }

  testing::TempDir dir;
  const std::string estateFile = dir.File("estate.json");
  const pid_t fleet = Spawn({PELDOR_HOST_FLEET, "--hosts", std::to_string(s.hosts), "--vm-counters",
                             std::to_string(s.counters), "--vms", std::to_string(s.vms),
                             "--slow-every", std::to_string(s.slowEvery), "--slow-secs",
                             std::to_string(s.slowSecs), "--estate-out", estateFile},
                            dir.File("fleet.log"));
  if (!WaitForFile(estateFile, fleet)) {
    std::fprintf(stderr, "the fleet did not start\n%s",
                 bench::ReadAll(dir.File("fleet.log")).c_str());
    Stop(fleet);
    return 1;
  }
  auto [estate, estateErr] = testing::QbxEstate::Read(estateFile);
  if (estateErr) {
    std::fprintf(stderr, "%s\n", estateErr.Text().c_str());
    Stop(fleet);
    return 1;
  }
  const std::string password =
      "bench-" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
  setenv("PELDOR_DEMO_PASSWORD", password.c_str(), 1);
  const std::string portFile = dir.File("standin.port");
  const pid_t standin =
      Spawn({PELDOR_MGMT_STANDIN, "--port-file", portFile, "--user", kUser, "--estate", estateFile},
            dir.File("standin.log"));
  unsetenv("PELDOR_DEMO_PASSWORD");
  if (!WaitForFile(portFile, standin)) {
    std::fprintf(stderr, "the stand-in did not start\n%s",
                 bench::ReadAll(dir.File("standin.log")).c_str());
    Stop(fleet);
    return 1;
  }

  const std::string coreConn =
      testing::TestPgConnString(kCoreDb) + " search_path=peldor_coredb_schema";
  const std::string stateConn =
      testing::TestPgConnString(kStateDb) + " search_path=peldor_db_schema";
  {
    std::unique_ptr<dbs::CoreDB> coredb = dbs::OpenCoreDb(coreConn, 1, 0, 1, nullptr);
    auto [specs, err] = testing::SeedEstateSpecs(
        *coredb, estate, {.interval_secs = s.interval, .host_specs = false});
    std::ignore = coredb->CloseCoreDB();  // the specs are stored, or the run ends here
    if (err) {
      std::fprintf(stderr, "storing the specs failed: %s\n", err.Text().c_str());
      Stop(standin);
      Stop(fleet);
      return 1;
    }
  }

  std::printf(
      "dataroad: %d hosts, %d counters on each of %d machines per host, every %d s: "
      "%.0f samples/s produced; load average %s\n",
      s.hosts, s.counters, s.vms, s.interval,
      static_cast<double>(s.hosts) * s.vms * s.counters / s.interval, bench::LoadAverage().c_str());
  if (slowFleet) {
    std::printf("slow hosts: every %d%s host answers each execution after %d s\n", s.slowEvery,
                s.slowEvery == 1 ? "st (every)" : "th", s.slowSecs);
  }

  setenv("SSL_CERT_FILE", estate.ca_file.c_str(), 1);
  unsetenv("PELDOR_RUNTIME_ENV");
  const std::string root = testing::SourceRoot();
  std::vector<std::string> args = {"peldor",
                                   "--log-stdout",
                                   dir.File("service.log"),
                                   "--log-errout",
                                   dir.File("service-errors.log"),
                                   "--slthost",
                                   "127.0.0.1",
                                   "--sltport",
                                   std::to_string(std::atoi(bench::ReadAll(portFile).c_str())),
                                   "--slt-user",
                                   kUser,
                                   "--slt-pwd",
                                   password,
                                   "--postgres-coredb",
                                   coreConn,
                                   "--postgres-sttdb",
                                   stateConn,
                                   "--resource-bundles-dir",
                                   root + "/resources/messages",
                                   "--dwix-auth-json",
                                   root + "/resources/jsonrpc/com.tuvora.peldor_metadata.json"};
  std::vector<char*> argv2;
  for (std::string& a : args) argv2.push_back(a.data());

  std::int64_t stored = 0;
  // The seconds whose rows `stored` counts.
  long long storedSeconds = 1;
  const double heapBefore = bench::LiveHeapBytes();
  const std::string sessions =
      std::string("SELECT sessions FROM pg_stat_database WHERE datname='") + kStateDb + "'";
  StartupHooks hooks;
  hooks.serving = [&] {
    Conn c(kStateDb);
    const double started = Now();
    const std::int64_t sessionsBefore = c.Count(sessions);
    std::int64_t realised = 0;
    std::int64_t catalogued = 0;
    double cataloguedAfter = -1;
    // Bounded (half an hour, or two seconds a host when that is longer): a road that never
    // realises its queries ends the run with what it has.
    const double bound = std::max(1800.0, 2.0 * s.hosts);
    while (Now() - started < bound) {
      if (cataloguedAfter < 0 &&
          (catalogued = c.Count("SELECT count(*) FROM provider WHERE tracking_sn <> 0")) >=
              s.hosts) {
        cataloguedAfter = Now() - started;
      }
      realised = c.Count("SELECT count(DISTINCT provider_id) FROM provider_query_summary");
      if (realised >= s.hosts) break;
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    const double realisedAfter = Now() - started;
    if (cataloguedAfter >= 0) {
      std::printf("catalogues stored: %d of %d, %.0f s after the service served\n", s.hosts,
                  s.hosts, cataloguedAfter);
    } else {
      std::printf("catalogues stored: %lld of %d when the bound of %.0f s ended\n",
                  static_cast<long long>(catalogued), s.hosts, bound);
    }
    std::printf("queries realised: %lld of %d, %.0f s after the service served\n",
                static_cast<long long>(realised), s.hosts, realisedAfter);
    std::printf("ppm.events-dropped-count %.0f (events a channel could not take at once)\n",
                Metric("ppm:events_dropped_count").value);
    std::printf("state store connections opened meanwhile: %lld (PostgreSQL sessions)\n",
                static_cast<long long>(c.Count(sessions) - sessionsBefore));
    if (realised < s.hosts) {
      const auto [names, missing] =
          Unrealised(estate,
                     testing::PgColumn(c.get(),
                                       "SELECT p.id_value FROM provider p WHERE EXISTS "
                                       "(SELECT 1 FROM provider_query_summary q WHERE "
                                       "q.provider_id = p.id)"),
                     100);
      std::printf("hosts not realised (%zu): %s\n", missing, names.c_str());
    }
    // The queries realised last execute for the first time up to an interval later (and slow
    // hosts answer that much later still), and their first results register their resource
    // addresses, a statement or more each: the window starts once that is over, on the steady
    // road.
    std::this_thread::sleep_for(
        std::chrono::seconds(s.interval + (slowFleet ? s.slowSecs : 0) + 10));
    // From the start of a second, when that second's executions have just been handed out; the
    // reading waits for them to end.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::ceil(Now()) - Now()));
    // With slow hosts no instant is quiet: each reading is taken at once.
    const double quietBound = slowFleet ? 0 : kQuietBound;
    const reading a = Read(fleet, quietBound);
    std::this_thread::sleep_for(std::chrono::seconds(s.intervals * s.interval));
    if (slowFleet) {
      // The window is whole intervals long: every host due once per interval is due `intervals`
      // times in it.
      const std::int64_t last = static_cast<std::int64_t>(a.lastSecond) + s.intervals * s.interval;
      while (sampling_manager::ReadProgress().lastSecondHandled < last) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    const reading b = Read(fleet, quietBound);
    const long threads = Threads();
    const bench::ResidentKiB resident = bench::Resident(0);
    const double heap = bench::LiveHeapBytes() - heapBefore;
    const double window = b.wall - a.wall;
    // The rows stamped in the window's seconds: those after the first reading's last second, up
    // to the last reading's.
    const auto from = static_cast<long long>(a.lastSecond) + 1;
    const long long to = slowFleet ? from + static_cast<long long>(s.intervals) * s.interval
                                   : std::max(from + 1, static_cast<long long>(b.lastSecond) + 1);
    storedSeconds = to - from;
    // Results of the window's last second may still be on their way to the store.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stored =
        c.Count("SELECT count(*) FROM stats_data WHERE tstz >= to_timestamp(" +
                std::to_string(from) + ") AND tstz < to_timestamp(" + std::to_string(to) + ")");
    const counts d = Delta(a.c, b.c);
    std::printf("intervals measured: %d (%.1f s)\n", s.intervals, window);
    for (const auto& [edge, r] : {std::pair{"start", &a}, std::pair{"end", &b}}) {
      if (!r->quiet && !slowFleet) {
        std::printf("no quiet instant within %.0f s at the window's %s: its figures may disagree\n",
                    kQuietBound, edge);
      }
    }
    std::printf("seconds handled: %.0f of the window's %lld, missed: %.0f\n", d.seconds,
                storedSeconds, std::max(0.0, static_cast<double>(storedSeconds) - d.seconds));
    std::printf("executions due: %.0f, results posted: %.0f\n", d.due, d.posted);
    std::printf(
        "executions failed (sm.queries-retry-count) %.0f, queries not found "
        "(sm.queries-not-found-count) %.0f\n",
        d.retried, d.notFound);
    std::printf(
        "spills: scntrlr.data-spilled-out-count %.0f, sm.spill-post-data-count %.0f, "
        "scntrlr.cdf-post-spilled-out %.0f\n",
        d.spills[0], d.spills[1], d.spills[2]);
    std::printf("samples stored: %lld, %.0f/s\n", static_cast<long long>(stored),
                static_cast<double>(stored) / static_cast<double>(storedSeconds));
    if (slowFleet) {
      const fastCoverage f = FastCoverage(c, estate, s.slowEvery, from, to, s.intervals);
      std::printf(
          "machines of hosts answering at once: %zu, with rows in each of their %d due seconds "
          "of the window: %zu; their rows: %lld of %lld\n",
          f.machines, s.intervals, f.complete, static_cast<long long>(f.rows),
          static_cast<long long>(f.machines) * s.counters * s.intervals);
    }
    std::printf("CPU: service %.2f, fleet %.2f (user+system seconds per wall second)\n",
                (b.serviceCpu - a.serviceCpu) / window, (b.fleetCpu - a.fleetCpu) / window);
    std::printf(
        "live heap at the window's end: %.1f MiB, %.1f KiB per host (C library bytes in use)\n",
        heap / (1 << 20), heap / 1024 / s.hosts);
    std::printf("service process at the window's end: %ld threads, %.0f MiB resident (peak %.0f)\n",
                threads, bench::MiB(resident.now), bench::MiB(resident.peak));
    kill(getpid(), SIGTERM);
  };
  const int status = Main(static_cast<int>(argv2.size()), argv2.data(), hooks,
                          {.buildInfoPath = dir.File("no-build-info")});
  Stop(standin);
  Stop(fleet);
  if (status != 0 || stored <= 0) {
    const std::string log = bench::ReadAll(dir.File("service.log"));
    std::fprintf(stderr, "the service ended with status %d; the end of its log:\n%s\n", status,
                 log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
  }
  if (stored <= 0) return 1;
  const double road = static_cast<double>(stored) / static_cast<double>(storedSeconds);
  const double copy = CopyRate(stored, s.hosts * s.vms, s.counters, s.interval);
  std::printf("PostgreSQL COPY of %lld rows like these: %.0f/s; road/COPY: %.3f\n",
              static_cast<long long>(stored), copy, copy > 0 ? road / copy : 0);
  return status;
}
