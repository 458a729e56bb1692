// Time-series ingestion into the test PostgreSQL: 1,000,000 samples (1,000 addresses, 10
// counters, 100 timestamps) through IngestSpData, one execute result of 10,000 values per
// timestamp, beside the reference measured in the same run: the same rows sent by plain COPY on
// one connection.
//
//   ingest_bench [--durable] [rounds, default 3]
//
// Each round runs both sides on an emptied table, the reference first in odd rounds and ours
// first in even ones. Ours starts each round with a fresh store (empty address cache): its first
// call registers the 1,000 addresses and is reported apart from the 99 calls after it (the steady
// state); the reference sends the first timestamp's rows by one COPY and the other 99 by another.
// Both sides must leave exactly 1,000,000 rows. Figures are medians over the rounds; the loggers
// log at info level, as the service does by default.
//
// --durable asks for a cluster that writes as a production one does: it refuses to run unless the
// server has fsync on, and runs both sides with synchronous_commit on. Such a cluster:
//   PELDOR_PG_DIR=build/pg-durable PELDOR_PG_DURABLE=1 scripts/pg.sh start
//   eval $(PELDOR_PG_DIR=build/pg-durable scripts/pg.sh env)
//
// It starts nothing itself: it reads the PELDOR_TEST_PG* settings that scripts/pg.sh exports and
// skips with a message when they are absent. It uses a database of its own,
// "peldor_ingest_bench", made from resources/sql.
#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq_value.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_open.h"
#include "plogger/loggers.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"

namespace {

using namespace peldor;

constexpr const char* kDb = "peldor_ingest_bench";
constexpr int kAddresses = 1000;
constexpr int kCounters = 10;
constexpr int kTimestamps = 100;
constexpr int64_t kTotal = int64_t{kAddresses} * kCounters * kTimestamps;

// The database with the state and time-series schemas, without partitions, rows or addresses.
bool Prepare() {
  if (!testing::PrepareDatabase(kDb, false, {"20_statedb.sql", "30_tsdb.sql"})) return false;
  PGconn* c = PQconnectdb(testing::TestPgConnString(kDb).c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  for (const std::string& part :
       testing::PgColumn(c,
                         "SELECT inhrelid::regclass::text FROM pg_inherits WHERE "
                         "inhparent='peldor_db_schema.stats_data'::regclass")) {
    ok = ok && testing::PgExec(c, "DROP TABLE " + part);
  }
  PQfinish(c);
  return ok;
}

std::vector<statsprovider::Snapshot> ExecuteResult() {
  std::vector<statsprovider::Snapshot> snaps(kAddresses);
  for (int a = 0; a < kAddresses; ++a) {
    snaps[a].Resource = {statsprovider::ResourceID{"vm", "VM", "moid", fmt::format("vm-{}", a)}};
    for (int k = 0; k < kCounters; ++k) {
      statsprovider::CounterValue v;
      v.Chandle = 1001 + k;
      v.Value = a * 0.25 + k;
      snaps[a].Values.push_back(v);
    }
  }
  return snaps;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A connection of the benchmark's own, with the session settings of both sides.
class Conn {
 public:
  explicit Conn(const std::string& connStr) : c_(PQconnectdb(connStr.c_str())) {}
  ~Conn() { PQfinish(c_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool ok() const { return PQstatus(c_) == CONNECTION_OK; }
  PGconn* get() const { return c_; }
  std::string One(const std::string& sql) const {
    const std::vector<std::string> col = testing::PgColumn(c_, sql);
    return col.empty() ? "" : col[0];
  }

 private:
  PGconn* c_;
};

// Empties the table and the addresses; the partitions stay.
bool Reset(const Conn& c) {
  return testing::PgExec(c.get(),
                         "TRUNCATE stats_data; DELETE FROM rsrc_addr; DELETE FROM rsrc_id");
}

bool StoredAll(const Conn& c, const char* side) {
  const std::string n = c.One("SELECT count(*) FROM stats_data");
  if (n == std::to_string(kTotal)) return true;
  std::fprintf(stderr, "ingest_bench: %s left %s rows, not %lld\n", side, n.c_str(),
               static_cast<long long>(kTotal));
  return false;
}

// The rows of timestamps [from, to) sent by one COPY, in chunks, as the reference.
bool PlainCopy(const Conn& conn, const std::vector<base::Time>& timestamps, size_t from,
               size_t to) {
  PGconn* c = conn.get();
  PGresult* r = PQexec(c, "COPY stats_data (rsrcaddr,cntred,tstz,val) FROM STDIN");
  const bool started = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  if (!started) return false;
  std::string buf;
  buf.reserve(1 << 17);
  for (size_t t = from; t < to; ++t) {
    const std::string tstz = dbs::FormatTimestamp(timestamps[t]);
    for (int a = 0; a < kAddresses; ++a) {
      for (int k = 0; k < kCounters; ++k) {
        fmt::format_to(std::back_inserter(buf), "{}\t{}\t{}\t{}\n", a + 1, 1001 + k, tstz,
                       dbs::FormatFloat8(a * 0.25 + k));
      }
      if (buf.size() > (1 << 16)) {
        if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1) return false;
        buf.clear();
      }
    }
  }
  if (!buf.empty() && PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1) {
    return false;
  }
  if (PQputCopyEnd(c, nullptr) != 1) return false;
  r = PQgetResult(c);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) std::fprintf(stderr, "COPY: %s\n", PQerrorMessage(c));
  PQclear(r);
  while ((r = PQgetResult(c)) != nullptr) PQclear(r);
  return ok;
}

struct sideTimes {
  double first = 0;   // the first timestamp's rows
  double steady = 0;  // the 99 others
};

struct run {
  std::string connStr;
  std::vector<base::Time> timestamps;
  std::vector<statsprovider::Snapshot> result;
};

bool Reference(const run& r, const Conn& c, sideTimes& out) {
  if (!Reset(c)) return false;
  const auto t0 = std::chrono::steady_clock::now();
  if (!PlainCopy(c, r.timestamps, 0, 1)) return false;
  const auto t1 = std::chrono::steady_clock::now();
  if (!PlainCopy(c, r.timestamps, 1, r.timestamps.size())) return false;
  const auto t2 = std::chrono::steady_clock::now();
  out = {Seconds(t1 - t0), Seconds(t2 - t1)};
  return StoredAll(c, "the plain COPY");
}

bool Ours(const run& r, const Conn& c, sideTimes& out) {
  if (!Reset(c)) return false;
  dbs::TsdbConfig cfg = dbs::TsdbConfigDefault();
  std::shared_ptr<dbs::Tsdb> tsdb = dbs::OpenTsdb(r.connStr, 4, 0, 2, &cfg);
  const auto t0 = std::chrono::steady_clock::now();
  tsdb->IngestSpData(r.timestamps[0], r.result, false);
  const auto t1 = std::chrono::steady_clock::now();
  for (size_t i = 1; i < r.timestamps.size(); ++i) {
    tsdb->IngestSpData(r.timestamps[i], r.result, false);
  }
  const auto t2 = std::chrono::steady_clock::now();
  const int64_t dropped = tsdb->tele().cntDPsDropped.load();
  tsdb->CloseTsDB([] {});
  out = {Seconds(t1 - t0), Seconds(t2 - t1)};
  if (dropped != 0) {
    std::fprintf(stderr, "ingest_bench: IngestSpData dropped %lld samples\n",
                 static_cast<long long>(dropped));
    return false;
  }
  return StoredAll(c, "IngestSpData");
}

}  // namespace

int main(int argc, char** argv) {
  bool durable = false;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--durable") == 0) {
      durable = true;
    } else {
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  if (testing::TestPgMissing("ingest_bench")) return 0;
  plogger::GetLogger();
  if (base::Error err = plogger::SetLoggerLevel(plogger::Level::Info)) {
    std::fprintf(stderr, "ingest_bench: %s\n", err.Text().c_str());
    return 1;
  }
  if (!Prepare()) {
    std::fprintf(stderr, "ingest_bench: could not prepare the database %s\n", kDb);
    return 1;
  }
  const std::string session =
      fmt::format(" options='-c search_path=peldor_db_schema -c synchronous_commit={}'",
                  durable ? "on" : "off");
  run r{testing::TestPgConnString(kDb) + session, {}, ExecuteResult()};
  const Conn c(r.connStr);
  if (!c.ok()) {
    std::fprintf(stderr, "ingest_bench: %s\n", PQerrorMessage(c.get()));
    return 1;
  }
  const std::string fsync = c.One("SHOW fsync");
  if (durable && fsync != "on") {
    std::fprintf(stderr,
                 "ingest_bench: --durable needs a cluster with fsync on (this one has it %s); "
                 "see the comment at the top of ingest_bench.cc\n",
                 fsync.c_str());
    return 1;
  }

  const int64_t now = base::UnixSeconds(base::SystemClock().Now());
  for (int i = 0; i < kTimestamps; ++i) {
    r.timestamps.push_back(base::FromUnix(now - kTimestamps + i));
  }
  {
    // The partitions of the timestamps, made once, so that neither side makes them.
    dbs::TsdbConfig cfg = dbs::TsdbConfigDefault();
    std::shared_ptr<dbs::Tsdb> tsdb = dbs::OpenTsdb(r.connStr, 1, 0, 1, &cfg);
    for (base::Time ts : r.timestamps) tsdb->IngestSpData(ts, {}, false);
    tsdb->CloseTsDB([] {});
  }

  std::printf(
      "samples: %lld (%d addresses x %d counters x %d timestamps), fsync %s, "
      "synchronous_commit %s, %d rounds\n",
      static_cast<long long>(kTotal), kAddresses, kCounters, kTimestamps, fsync.c_str(),
      durable ? "on" : "off", rounds);
  std::vector<double> oursFirst, oursSteady, refFirst, refSteady, ratios;
  for (int round = 0; round < rounds; ++round) {
    sideTimes ours, ref;
    const bool referenceFirst = round % 2 == 0;
    const bool ok = referenceFirst ? Reference(r, c, ref) && Ours(r, c, ours)
                                   : Ours(r, c, ours) && Reference(r, c, ref);
    if (!ok) return 1;
    std::printf(
        "round %d (%s first): IngestSpData first call %.3f s, then %.2f s; "
        "plain COPY %.3f s, then %.2f s; steady ratio %.2f\n",
        round + 1, referenceFirst ? "plain COPY" : "IngestSpData", ours.first, ours.steady,
        ref.first, ref.steady, ours.steady / ref.steady);
    oursFirst.push_back(ours.first);
    oursSteady.push_back(ours.steady);
    refFirst.push_back(ref.first);
    refSteady.push_back(ref.steady);
    ratios.push_back(ours.steady / ref.steady);
  }
  const double steadyRows = static_cast<double>(kTotal) * (kTimestamps - 1) / kTimestamps;
  std::printf("medians:\n");
  std::printf(
      "  first call (registers %d addresses, %d rows): IngestSpData %.3f s, "
      "plain COPY of its rows %.3f s\n",
      kAddresses, kAddresses * kCounters, Median(oursFirst), Median(refFirst));
  std::printf("  steady state, IngestSpData   %10.0f samples/s  (%.2f s)\n",
              steadyRows / Median(oursSteady), Median(oursSteady));
  std::printf("  steady state, plain COPY     %10.0f samples/s  (%.2f s)\n",
              steadyRows / Median(refSteady), Median(refSteady));
  std::printf("  IngestSpData / plain COPY    %10.2f  (time ratio, median of the rounds)\n",
              Median(ratios));
  return 0;
}
