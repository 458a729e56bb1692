// Cost of logging on the hot roads: a debug call that the level filters out, an info record
// with three fields written to a log file, and an error record with its stack trace (alone, and
// the first thousand of a process with the memory they leave), beside a plain
// fprintf of a similar line to a FILE* in the same run (buffered, and flushed per line as our
// writer's unbuffered write(2) is).
//
// Sampling would drop 99 of every 100 identical records within a second, so the record benchmark
// moves a fake clock one second every 100 records: every record measured is formatted and written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "../process_memory.h"
#include "plogger/plogger.h"
#include "plogger/rotating_writer.h"

namespace peldor::plogger {
namespace {

namespace fs = std::filesystem;

std::string TempLog(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("plogger-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return (dir / name).string();
}

struct FileLogger {
  explicit FileLogger(const char* name)
      : writer(std::make_shared<RotatingWriter>(
            RotatingWriterConfig{TempLog(name), /*max_size_mb=*/4096, 1, &clock})),
        logger(NewLogger(level, {Output{writer, level, false}}, clock)) {}
  ~FileLogger() {
    (void)writer->Sync();  // lets the writer's background work finish before its folder goes
    fs::remove_all(fs::path(TempLog("")).parent_path());
  }

  base::FakeClock clock;
  std::shared_ptr<AtomicLevel> level = std::make_shared<AtomicLevel>(Level::Info);
  std::shared_ptr<RotatingWriter> writer;
  Plogger logger;
};

// A burst of 1,000 error records in a process that had written none: the first names its frames
// from a table read then, the rest reuse it. Registered first, so that "resident_growth_MiB"
// (resident memory after the burst less before it) includes that table; the time is the whole
// burst's.
void BM_FirstThousandErrorRecords(benchmark::State& state) {
  FileLogger f("burst.log");
  const bench::ResidentKiB before = bench::Resident(0);
  for (auto _ : state) {
    for (int n = 1; n <= 1000; ++n) {
      f.logger.Error("query failed", String("provider", "host-12"), Int("attempt", n));
      if (n % 100 == 0) f.clock.Advance(std::chrono::seconds(1));
    }
  }
  const bench::ResidentKiB after = bench::Resident(0);
  state.counters["resident_growth_MiB"] = bench::MiB(after.now - before.now);
}
BENCHMARK(BM_FirstThousandErrorRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FilteredDebug(benchmark::State& state) {
  FileLogger f("filtered.log");
  for (auto _ : state) {
    f.logger.Debug("cache refreshed", Int("entries", 42));
  }
}
BENCHMARK(BM_FilteredDebug);

void BM_InfoThreeFieldsToFile(benchmark::State& state) {
  FileLogger f("info.log");
  int n = 0;
  for (auto _ : state) {
    f.logger.Info("request handled", String("path", "/stats/v1/acq-specs"), Int("status", 200),
                  Duration("took", std::chrono::microseconds(1500)));
    if (++n % 100 == 0) f.clock.Advance(std::chrono::seconds(1));
  }
}
BENCHMARK(BM_InfoThreeFieldsToFile);

// Error records carry a symbolised stack trace; this shows what a burst of them costs.
void BM_ErrorWithStackToFile(benchmark::State& state) {
  FileLogger f("error.log");
  int n = 0;
  for (auto _ : state) {
    f.logger.Error("query failed", String("provider", "host-12"), Int("attempt", 3));
    if (++n % 100 == 0) f.clock.Advance(std::chrono::seconds(1));
  }
}
BENCHMARK(BM_ErrorWithStackToFile);

void FprintfLine(benchmark::State& state, bool flush_each) {
  FILE* file = std::fopen(TempLog("fprintf.log").c_str(), "w");
  for (auto _ : state) {
    std::fprintf(file,
                 "%s\t%s\t%s:%d\t%s\t{\"Peldor\": \"MVP\", \"path\": \"%s\", \"status\": %d, "
                 "\"took\": %g}\n",
                 "2024-05-01T12:34:56Z", "INFO", "bench/plogger_bench.cc", 60, "request handled",
                 "/stats/v1/acq-specs", 200, 0.0015);
    if (flush_each) std::fflush(file);
  }
  std::fclose(file);
  fs::remove_all(fs::path(TempLog("")).parent_path());
}

void BM_ReferenceFprintfBuffered(benchmark::State& state) { FprintfLine(state, false); }
BENCHMARK(BM_ReferenceFprintfBuffered);

void BM_ReferenceFprintfFlushedPerLine(benchmark::State& state) { FprintfLine(state, true); }
BENCHMARK(BM_ReferenceFprintfFlushedPerLine);

}  // namespace
}  // namespace peldor::plogger

BENCHMARK_MAIN();
