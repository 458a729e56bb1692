// Time-series ingestion into the test PostgreSQL: 1,000,000 samples (1,000 addresses, 10
// counters, 100 timestamps) through IngestSpData, one execute result of 10,000 values per
// timestamp, beside the reference measured in the same run: the same rows sent by one plain COPY
// on one connection.
//
// It starts nothing itself: it reads the PELDOR_TEST_PG* settings that scripts/pg.sh exports and
// skips with a message when they are absent. It uses a database of its own,
// "peldor_ingest_bench", made from resources/sql.
#include <fmt/format.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq_value.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_open.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"

namespace {

using namespace peldor;

constexpr const char* kDb = "peldor_ingest_bench";
constexpr int kAddresses = 1000;
constexpr int kCounters = 10;
constexpr int kTimestamps = 100;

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
  ok = ok && testing::PgExec(
                 c, "DELETE FROM peldor_db_schema.rsrc_addr; DELETE FROM peldor_db_schema.rsrc_id");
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

// The same rows as the ingestion, as COPY text, sent in chunks by one COPY on one connection.
bool PlainCopy(PGconn* c, const std::vector<int64_t>& addrIds,
               const std::vector<base::Time>& timestamps) {
  if (!testing::PgExec(c, "SET search_path=peldor_db_schema")) return false;
  PGresult* r = PQexec(c, "COPY stats_data (rsrcaddr,cntred,tstz,val) FROM STDIN");
  const bool started = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  if (!started) return false;
  std::string buf;
  buf.reserve(1 << 17);
  for (base::Time ts : timestamps) {
    const std::string tstz = dbs::FormatTimestamp(ts);
    for (int a = 0; a < kAddresses; ++a) {
      for (int k = 0; k < kCounters; ++k) {
        fmt::format_to(std::back_inserter(buf), "{}\t{}\t{}\t{}\n", addrIds[a], 1001 + k, tstz,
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

}  // namespace

int main() {
  if (testing::TestPgMissing("ingest_bench")) return 0;
  if (!Prepare()) {
    std::fprintf(stderr, "ingest_bench: could not prepare the database %s\n", kDb);
    return 1;
  }
  const std::string connStr = testing::TestPgConnString(kDb) + " search_path=peldor_db_schema";
  dbs::TsdbConfig cfg = dbs::TsdbConfigDefault();
  std::shared_ptr<dbs::Tsdb> tsdb = dbs::OpenTsdb(connStr, 4, 0, 2, &cfg);

  const int64_t now = base::UnixSeconds(base::SystemClock().Now());
  std::vector<base::Time> timestamps;
  for (int i = 0; i < kTimestamps; ++i) timestamps.push_back(base::FromUnix(now - kTimestamps + i));
  const std::vector<statsprovider::Snapshot> result = ExecuteResult();
  const int64_t total = int64_t{kAddresses} * kCounters * kTimestamps;

  const auto t0 = std::chrono::steady_clock::now();
  for (base::Time ts : timestamps) tsdb->IngestSpData(ts, result, false);
  const double ingestSecs = Seconds(std::chrono::steady_clock::now() - t0);
  const int64_t dropped = tsdb->tele().cntDPsDropped.load();

  PGconn* c = PQconnectdb(testing::TestPgConnString(kDb).c_str());
  const std::vector<std::string> stored =
      testing::PgColumn(c, "SELECT count(*) FROM peldor_db_schema.stats_data");
  std::vector<int64_t> addrIds;
  for (const std::string& id :
       testing::PgColumn(c, "SELECT id FROM peldor_db_schema.rsrc_addr ORDER BY id LIMIT 1000")) {
    addrIds.push_back(std::stoll(id));
  }
  if (static_cast<int>(addrIds.size()) != kAddresses ||
      !testing::PgExec(c, "TRUNCATE peldor_db_schema.stats_data")) {
    std::fprintf(stderr, "ingest_bench: the ingestion left %zu addresses\n", addrIds.size());
    return 1;
  }
  const auto t1 = std::chrono::steady_clock::now();
  const bool copied = PlainCopy(c, addrIds, timestamps);
  const double copySecs = Seconds(std::chrono::steady_clock::now() - t1);
  PQfinish(c);
  tsdb->CloseTsDB([] {});
  if (!copied) return 1;

  const double ingestRate = static_cast<double>(total) / ingestSecs;
  const double copyRate = static_cast<double>(total) / copySecs;
  std::printf(
      "samples                          %lld (%d addresses x %d counters x %d timestamps)\n",
      static_cast<long long>(total), kAddresses, kCounters, kTimestamps);
  std::printf(
      "IngestSpData                     %10.0f samples/s  (%.2f s, %s stored, %lld dropped)\n",
      ingestRate, ingestSecs, stored.empty() ? "?" : stored[0].c_str(),
      static_cast<long long>(dropped));
  std::printf("plain COPY (reference)           %10.0f samples/s  (%.2f s)\n", copyRate, copySecs);
  std::printf("IngestSpData / plain COPY        %10.2f\n", ingestRate / copyRate);
  return 0;
}
