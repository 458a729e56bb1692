// Time-series ingestion into the test PostgreSQL: 1,000,000 samples (1,000 addresses, 10
// counters, 100 timestamps) through IngestSpData, one execute result of 10,000 values per
// timestamp, beside two references measured in the same run on the same rows:
// - 128-row COPY: the same transactions as ours, what a careful user writes for the same
//   durability: a timestamp's rows in the same order by binary COPY statements of at most 128
//   rows (dbs::kMaxDPsPerBatch), each its own transaction, one after the other;
// - single COPY: plain text COPY, the first timestamp's rows by one and the other 99
//   timestamps' rows by another, so one transaction holds 99 calls' rows: what the batches'
//   transactions cost, for the record.
//
//   ingest_bench [--durable] [rounds, default 9]
//
// Each round runs the three sides on an emptied table, the order turning round by round. Ours
// starts each round with a fresh store (empty address cache): its first call registers the 1,000
// addresses and is reported apart from the 99 calls after it (the steady state); the references
// report their first timestamp's rows apart the same way. Every side must leave exactly
// 1,000,000 rows. Every round's times and ratios are printed, then min / median / max over the
// rounds; the loggers log at info level, as the service does by default.
//
// Every side writes on connections opened for its round, before its clock starts, as ours does
// with its fresh store. A new server process maps the shared buffers page by page as it first
// touches them, and a COPY touches new ones all the time: a process that earlier rounds have
// warmed skips those page faults, which cost a new one a third or more of its COPY time. A
// reference kept on one connection for the whole run would be measured without them.
//
// --durable asks for a cluster that writes as a production one does: it refuses to run unless the
// server has fsync on, and runs every side with synchronous_commit on. Such a cluster:
//   PELDOR_PG_DIR=$PWD/build/pg-durable PELDOR_PG_DURABLE=1 scripts/pg.sh start
//   eval $(PELDOR_PG_DIR=$PWD/build/pg-durable scripts/pg.sh env)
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
#include <tuple>
#include <vector>

#include "../machine_load.h"
#include "../spread.h"
#include "base/clock/clock.h"
#include "dbs/dbpq/copy_in_rows.h"
#include "dbs/dbpq/dbpq_value.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_ingest.h"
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

// Ends a COPY whose rows were sent; false (with the server's message) when it failed.
bool EndCopy(PGconn* c) {
  if (PQputCopyEnd(c, nullptr) != 1) return false;
  PGresult* r = PQgetResult(c);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) std::fprintf(stderr, "COPY: %s\n", PQerrorMessage(c));
  PQclear(r);
  while ((r = PQgetResult(c)) != nullptr) PQclear(r);
  return ok;
}

bool StartCopy(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  const bool started = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  return started;
}

// The rows of timestamps [from, to) sent by one text COPY, in chunks.
bool PlainCopy(const Conn& conn, const std::vector<base::Time>& timestamps, size_t from,
               size_t to) {
  PGconn* c = conn.get();
  if (!StartCopy(c, "COPY stats_data (rsrcaddr,cntred,tstz,val) FROM STDIN")) return false;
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
  return EndCopy(c);
}

// Rows [from, to) of one timestamp (row i: address i / kCounters, counter i % kCounters) sent by
// one binary COPY, its own transaction.
bool BinaryCopy(const Conn& conn, base::Time timestamp, int from, int to) {
  PGconn* c = conn.get();
  if (!StartCopy(c, "COPY stats_data (rsrcaddr,cntred,tstz,val) FROM STDIN (FORMAT binary)")) {
    return false;
  }
  dbs::copyInRows rows([c](std::string& buf) {
    const bool sent = PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) == 1;
    buf.clear();
    return sent ? base::Error{} : base::Error::New(PQerrorMessage(c));
  });
  for (int i = from; i < to; ++i) {
    const int a = i / kCounters;
    const int k = i % kCounters;
    rows.beginRow(4);
    rows.int8(a + 1);
    rows.int8(1001 + k);
    rows.timestamptz(timestamp);
    rows.float8(a * 0.25 + k);
    if (rows.endRow()) return false;
  }
  return !rows.finish() && EndCopy(c);
}

// The rows of one timestamp in COPYs of at most 128 rows, as IngestSpData's batches.
bool BatchedCopy(const Conn& conn, base::Time timestamp) {
  constexpr int kRows = kAddresses * kCounters;
  for (int from = 0; from < kRows; from += dbs::kMaxDPsPerBatch) {
    if (!BinaryCopy(conn, timestamp, from, std::min(from + dbs::kMaxDPsPerBatch, kRows))) {
      return false;
    }
  }
  return true;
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

// Whether the connection is open; says why not.
bool Connected(const Conn& c) {
  if (c.ok()) return true;
  std::fprintf(stderr, "ingest_bench: %s\n", PQerrorMessage(c.get()));
  return false;
}

bool SingleCopy(const run& r, const Conn& c, sideTimes& out) {
  if (!Reset(c)) return false;
  const Conn own(r.connStr);  // the side's own (see the top of the file)
  if (!Connected(own)) return false;
  const auto t0 = std::chrono::steady_clock::now();
  if (!PlainCopy(own, r.timestamps, 0, 1)) return false;
  const auto t1 = std::chrono::steady_clock::now();
  if (!PlainCopy(own, r.timestamps, 1, r.timestamps.size())) return false;
  const auto t2 = std::chrono::steady_clock::now();
  out = {Seconds(t1 - t0), Seconds(t2 - t1)};
  return StoredAll(c, "the single COPY");
}

bool BatchCopies(const run& r, const Conn& c, sideTimes& out) {
  if (!Reset(c)) return false;
  const Conn own(r.connStr);  // the side's own (see the top of the file)
  if (!Connected(own)) return false;
  const auto t0 = std::chrono::steady_clock::now();
  if (!BatchedCopy(own, r.timestamps[0])) return false;
  const auto t1 = std::chrono::steady_clock::now();
  for (size_t i = 1; i < r.timestamps.size(); ++i) {
    if (!BatchedCopy(own, r.timestamps[i])) return false;
  }
  const auto t2 = std::chrono::steady_clock::now();
  out = {Seconds(t1 - t0), Seconds(t2 - t1)};
  return StoredAll(c, "the 128-row COPYs");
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
  std::ignore =
      tsdb->CloseTsDB([] {});  // The figures are taken; a failed close changes none of them.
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
  int rounds = 9;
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
  if (!Connected(c)) return 1;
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
    std::ignore =
        tsdb->CloseTsDB([] {});  // The figures are taken; a failed close changes none of them.
  }

  std::printf(
      "samples: %lld (%d addresses x %d counters x %d timestamps), fsync %s, "
      "synchronous_commit %s, %d rounds; load average at start %s\n",
      static_cast<long long>(kTotal), kAddresses, kCounters, kTimestamps, fsync.c_str(),
      durable ? "on" : "off", rounds, bench::LoadAverage().c_str());
  using sideFunc = bool (*)(const run&, const Conn&, sideTimes&);
  struct side {
    const char* name;
    sideFunc fn;
    std::vector<double> first, steady;
  };
  side sides[] = {{"IngestSpData", Ours, {}, {}},
                  {"128-row COPY", BatchCopies, {}, {}},
                  {"single COPY", SingleCopy, {}, {}}};
  constexpr int kSides = 3;
  std::vector<double> toBatched, toSingle;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts with another side, so no side always runs on a warmer server.
    for (int k = 0; k < kSides; ++k) {
      side& s = sides[(k + round) % kSides];
      sideTimes t;
      if (!s.fn(r, c, t)) return 1;
      s.first.push_back(t.first);
      s.steady.push_back(t.steady);
    }
    toBatched.push_back(sides[0].steady.back() / sides[1].steady.back());
    toSingle.push_back(sides[0].steady.back() / sides[2].steady.back());
    std::printf(
        "round %d (%s first): first call / steady state: IngestSpData %.3f / %.2f s, 128-row "
        "COPY %.3f / %.2f s, single COPY %.3f / %.2f s; steady ratios %.2f (128-row), %.2f "
        "(single)\n",
        round + 1, sides[round % kSides].name, sides[0].first.back(), sides[0].steady.back(),
        sides[1].first.back(), sides[1].steady.back(), sides[2].first.back(),
        sides[2].steady.back(), toBatched.back(), toSingle.back());
    std::fflush(stdout);
  }
  const double steadyRows = static_cast<double>(kTotal) * (kTimestamps - 1) / kTimestamps;
  std::printf("load average at end %s\nmin / median / max over %d rounds:\n",
              bench::LoadAverage().c_str(), rounds);
  for (const side& s : sides) {
    const bench::Spread steady = bench::SpreadOf(s.steady);
    std::printf("  %-14s first call %s s; steady state %s s (median %.0f samples/s)\n", s.name,
                bench::SpreadText(bench::SpreadOf(s.first), "%.3f").c_str(),
                bench::SpreadText(steady).c_str(), steadyRows / steady.median);
  }
  std::printf("  IngestSpData / 128-row COPY   %s  (steady-state time ratio)\n",
              bench::SpreadText(bench::SpreadOf(toBatched)).c_str());
  std::printf("  IngestSpData / single COPY    %s  (steady-state time ratio)\n",
              bench::SpreadText(bench::SpreadOf(toSingle)).c_str());
  return 0;
}
