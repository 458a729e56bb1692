/*
 * Times one large HTTP read from the service against a direct read of the same samples from the
 * store, and measures how far each raises its process's peak memory. Both kinds of read follow the
 * same order: reset the peak, note the resident memory, time the read, note the memory again, then
 * check the sample count. A failed read comes back with negative seconds, which ends the whole run
 * with false. One flag runs through all the reads and stays false once any peak reset has been
 * refused.
 */
#include "large_answer.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "../loopback_http.h"
#include "../machine_load.h"
#include "../process_memory.h"
#include "../spread.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_open.h"
#include "testing/pg.h"

namespace bench {
namespace {

using namespace peldor;

constexpr const char* kPath = "/stats/data/data-point";
// Long enough for any answer the machine can build; a service that stalls ends the run.
constexpr int kAnswerTimeoutSecs = 600;

// A failed read has seconds < 0.
struct readFigures {
  double seconds = -1;
  double peak_mib = -1;  // the peak resident memory added during the read
  long peak_kib = -1;    // the peak itself
  std::size_t bytes = 0;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts matches that do not overlap, since the search resumes behind each one. The searched text
// must not be empty: an empty one matches without moving on, and the loop would not end.
std::int64_t Occurrences(std::string_view text, std::string_view what) {
  std::int64_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

readFigures ServiceRead(const LargeAnswerRun& run, const std::string& request, bool& peakReset) {
  // The reset stands left of the && so that it is still tried after an earlier refusal; the other
  // way round, a false flag would skip it.
  peakReset = ResetPeak(run.service) && peakReset;
  const ResidentKiB before = Resident(run.service);
  const int fd = Connect(run.port);
  if (fd < 0) {
    std::fprintf(stderr, "rest_bench: no connection to the service\n");
    return {};
  }
  // The limit applies to each wait for data, not to the whole answer, so a long answer that keeps
  // arriving is not cut off.
  const timeval limit{kAnswerTimeoutSecs, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string buf, body;
  // The clock starts once the connection stands, so connecting is not part of the time.
  const auto start = std::chrono::steady_clock::now();
  const bool answered = detail::SendAll(fd, request) && detail::ReadAnswer(fd, buf, &body);
  const double seconds = Since(start);
  ::close(fd);
  const ResidentKiB after = Resident(run.service);
  if (!answered) {
    std::fprintf(stderr,
                 "rest_bench: GET %s failed after %.1f s, %zu bytes of the answer read; they "
                 "begin: %.200s\n",
                 kPath, seconds, buf.size(), buf.c_str());
    return {};
  }
  // Counts the points by their opening text instead of parsing the JSON. This comes after the time
  // was taken, so the check does not add to it.
  const std::int64_t points = Occurrences(body, "{\"cid\":");
  const std::size_t end = body.find_last_not_of("\r\n ");
  // The count alone would accept a body cut off inside its last point; the closing bracket, looked
  // for before trailing blanks and line ends, rules that out.
  if (points != run.samples || !body.starts_with('[') || end == std::string::npos ||
      body[end] != ']') {
    std::fprintf(stderr, "rest_bench: GET %s answered %lld data points in %zu bytes, not %lld\n",
                 kPath, static_cast<long long>(points), body.size(),
                 static_cast<long long>(run.samples));
    return {};
  }
  // Growth is the peak less the resident memory before the request: 204800 KiB before and a peak
  // of 512000 KiB give 300 MiB.
  return {seconds, MiB(after.peak - before.now), after.peak, body.size()};
}

readFigures StoreRead(dbs::Tsdb& tsdb, std::int64_t samples, bool& peakReset) {
  peakReset = ResetPeak(0) && peakReset;
  const ResidentKiB before = Resident(0);
  std::int64_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  // The callback only counts, so this side keeps no samples and its peak growth holds no result
  // list.
  const base::Error err = tsdb.GetData(false, {}, {}, 0, std::numeric_limits<int64_t>::max(),
                                       [&n](dbs::DbID, dbs::DbID, int64_t, double) { ++n; });
  const double seconds = Since(start);
  const ResidentKiB after = Resident(0);
  if (err || n != samples) {
    std::fprintf(stderr, "rest_bench: GetData read %lld samples of %lld: %s\n",
                 static_cast<long long>(n), static_cast<long long>(samples), err.Text().c_str());
    return {};
  }
  return {seconds, MiB(after.peak - before.now), after.peak, 0};
}

void PrintSpread(const char* what, const std::vector<double>& values, const char* format,
                 const char* unit) {
  std::printf("  %-30s %s%s\n", what, SpreadText(SpreadOf(values), format).c_str(), unit);
}

}  // namespace

bool RunLargeAnswerRounds(const LargeAnswerRun& run) {
  const std::string request =
      "GET " + std::string(kPath) +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + run.authorization + "\r\n\r\n";
  dbs::TsdbConfig cfg = dbs::TsdbConfigDefault();
  std::shared_ptr<dbs::Tsdb> tsdb = dbs::OpenTsdb(
      testing::TestPgConnString(run.dbname) + " search_path=peldor_db_schema", 2, 0, 1, &cfg);
  // Taken before the warm-up, because the closing summary measures the highest peak against this
  // reading.
  const ResidentKiB first = Resident(run.service);
  bool peakReset = true;
  // The warm-up reads bring the samples into the server's caches for both sides alike.
  const readFigures warmService = ServiceRead(run, request, peakReset);
  const readFigures warmStore = StoreRead(*tsdb, run.samples, peakReset);
  if (warmService.seconds < 0 || warmStore.seconds < 0) return false;
  std::printf(
      "REST large read (GET %s: all %lld stored samples in one answer of %.1f MB) beside the "
      "time-series store's GetData of the same samples in this process; %d rounds; load "
      "average at start %s\n"
      "warm-up: service %.2f s, GetData %.2f s\n",
      kPath, static_cast<long long>(run.samples), static_cast<double>(warmService.bytes) / 1e6,
      run.rounds, LoadAverage().c_str(), warmService.seconds, warmStore.seconds);
  std::fflush(stdout);

  std::vector<double> service, store, ratio, servicePeak, storePeak;
  // Starts from the warm-up's peak, so the first large read counts towards the highest even though
  // its time stays out of the spreads.
  long highest = warmService.peak_kib;
  for (int round = 0; round < run.rounds; ++round) {
    readFigures ours, theirs;
    // Each round starts with the other side, so neither always reads from warmer caches.
    if (round % 2 == 0) {
      ours = ServiceRead(run, request, peakReset);
      theirs = StoreRead(*tsdb, run.samples, peakReset);
    } else {
      theirs = StoreRead(*tsdb, run.samples, peakReset);
      ours = ServiceRead(run, request, peakReset);
    }
    // Checked before anything is stored, so the -1 of a failed read cannot reach the ratio or the
    // spreads.
    if (ours.seconds < 0 || theirs.seconds < 0) return false;
    highest = std::max(highest, ours.peak_kib);
    service.push_back(ours.seconds);
    store.push_back(theirs.seconds);
    // The ratio is formed within a round, so its median is that of the paired reads and may differ
    // from the quotient of the two medians.
    ratio.push_back(ours.seconds / theirs.seconds);
    servicePeak.push_back(ours.peak_mib);
    storePeak.push_back(theirs.peak_mib);
    std::printf(
        "round %d (%s first): service %.2f s, GetData %.2f s, ratio %.2f; peak growth: service "
        "%.0f MiB, GetData (this process) %.0f MiB\n",
        round + 1, round % 2 == 0 ? "service" : "GetData", ours.seconds, theirs.seconds,
        ratio.back(), ours.peak_mib, theirs.peak_mib);
    std::fflush(stdout);
  }
  std::ignore = tsdb->CloseTsDB([] {});  // the figures are taken
  const ResidentKiB last = Resident(run.service);
  std::printf("load average at end %s\nmin / median / max over %d rounds\n", LoadAverage().c_str(),
              run.rounds);
  PrintSpread("service, whole answer", service, "%.2f", " s");
  PrintSpread("GetData", store, "%.2f", " s");
  PrintSpread("service / GetData", ratio, "%.2f", " (x)");
  PrintSpread("service peak growth", servicePeak, "%.0f", " MiB");
  PrintSpread("GetData peak growth", storePeak, "%.0f", " MiB");
  std::printf(
      "service resident memory: VmRSS %.0f MiB before the first large read (VmHWM %.0f MiB), "
      "%.0f MiB after the last; highest VmHWM during the reads %.0f MiB, %.0f MiB over the "
      "VmRSS before%s\n",
      MiB(first.now), MiB(first.peak), MiB(last.now), MiB(highest), MiB(highest - first.now),
      peakReset ? "" : " (the peak could not be reset: peaks are upper bounds)");
  return true;
}

}  // namespace bench
