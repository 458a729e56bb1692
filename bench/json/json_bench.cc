// JSON on the provider-result road: a 5 MB query result (many small records of numbers and short
// texts) parsed into our Value and written back in Go's form, and decoded into / encoded from
// records through reflection, beside Boost.JSON's own parse and serialize of the same bytes, and
// its value_to / value_from of the same records, in the same run. The references for parse and
// write keep the document in Boost's pool allocator (monotonic_resource), as its users do for
// speed; its parse with the default allocator is shown too.
//
//   json_bench [rounds, default 9] [seconds per side and round, default 0.5] [comparison...]
//
// Naming comparisons ("parse", "write", "text to records", "records to text") runs only those.
// Each comparison runs in rounds; a round runs every side for as many whole iterations as fill the
// given time (counted once, before the first round), in ten slices where the sides take turns, the
// first side turning slice by slice. Every round's time per iteration of each side and its ratios
// to ours are printed as the round ends, then min / median / max of the ratios over the rounds, of
// elapsed time and of the thread's CPU time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../machine_load.h"
#include "../spread.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/parse.h"
#include "base/json/write.h"

namespace benchtypes {

struct Sample {
  std::string Counter;
  std::int64_t Timestamp = 0;
  double Value = 0;
  std::string Unit;
};
PELDOR_RECORD(Sample, "provider", PELDOR_FIELD(Counter, R"(json:"counter")"),
              PELDOR_FIELD(Timestamp, R"(json:"ts")"), PELDOR_FIELD(Value, R"(json:"value")"),
              PELDOR_FIELD(Unit, R"(json:"unit,omitempty")"))

struct Entity {
  std::string Id;
  std::string Kind;
  std::int32_t Interval = 0;
  std::vector<Sample> Samples;
};
PELDOR_RECORD(Entity, "provider", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Kind, R"(json:"kind")"), PELDOR_FIELD(Interval, R"(json:"interval")"),
              PELDOR_FIELD(Samples, R"(json:"samples")"))

struct QueryResult {
  std::string QueryId;
  std::vector<Entity> Entities;
};
PELDOR_RECORD(QueryResult, "provider", PELDOR_FIELD(QueryId, R"(json:"queryId")"),
              PELDOR_FIELD(Entities, R"(json:"entities")"))

// Boost.JSON's conversions of the records, written by hand as its users write them.
namespace bj = boost::json;

void tag_invoke(const bj::value_from_tag&, bj::value& jv, const Sample& s) {
  bj::object& o = jv.emplace_object();
  o.reserve(4);
  o.emplace("counter", s.Counter);
  o.emplace("ts", s.Timestamp);
  o.emplace("value", s.Value);
  if (!s.Unit.empty()) o.emplace("unit", s.Unit);
}

void tag_invoke(const bj::value_from_tag&, bj::value& jv, const Entity& e) {
  bj::object& o = jv.emplace_object();
  o.reserve(4);
  o.emplace("id", e.Id);
  o.emplace("kind", e.Kind);
  o.emplace("interval", e.Interval);
  o.emplace("samples", bj::value_from(e.Samples, jv.storage()));
}

void tag_invoke(const bj::value_from_tag&, bj::value& jv, const QueryResult& r) {
  bj::object& o = jv.emplace_object();
  o.emplace("queryId", r.QueryId);
  o.emplace("entities", bj::value_from(r.Entities, jv.storage()));
}

std::string TextAt(const bj::object& o, std::string_view key) {
  const bj::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

Sample tag_invoke(const bj::value_to_tag<Sample>&, const bj::value& jv) {
  const bj::object& o = jv.as_object();
  return {TextAt(o, "counter"), o.at("ts").to_number<std::int64_t>(),
          o.at("value").to_number<double>(), TextAt(o, "unit")};
}

Entity tag_invoke(const bj::value_to_tag<Entity>&, const bj::value& jv) {
  const bj::object& o = jv.as_object();
  return {TextAt(o, "id"), TextAt(o, "kind"), o.at("interval").to_number<std::int32_t>(),
          bj::value_to<std::vector<Sample>>(o.at("samples"))};
}

QueryResult tag_invoke(const bj::value_to_tag<QueryResult>&, const bj::value& jv) {
  const bj::object& o = jv.as_object();
  return {TextAt(o, "queryId"), bj::value_to<std::vector<Entity>>(o.at("entities"))};
}

}  // namespace benchtypes

namespace peldor::base::json {
namespace {

using benchtypes::QueryResult;

const std::string& Document() {
  static const std::string doc = [] {
    QueryResult r;
    r.QueryId = "q-0001";
    const char* counters[] = {"cpu.usage.average", "mem.active.average", "net.bytesRx.sum",
                              "disk.read.latest"};
    const char* units[] = {"percent", "kiloBytes", "", "milliseconds"};
    // About 1 KB per entity: 5000 entities make a little over 5 MB.
    for (int e = 0; e < 5000; ++e) {
      benchtypes::Entity entity{"vm-" + std::to_string(e), "VirtualMachine", 20, {}};
      for (int s = 0; s < 12; ++s) {
        entity.Samples.push_back({counters[s % 4], 1714559696000 + s * 20000,
                                  (e * 13 + s * 7) % 1000 / 8.0, units[s % 4]});
      }
      r.Entities.push_back(std::move(entity));
    }
    return Marshal(r).value;
  }();
  return doc;
}

// One side of a comparison: its name and one iteration of its work.
struct Side {
  std::string name;
  std::function<void()> once;
};

// Time spent by one side, in seconds.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Timing Run(const Side& side, long iterations) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = ThreadCpuSeconds();
  for (long i = 0; i < iterations; ++i) side.once();
  const double cpu = ThreadCpuSeconds() - cpu_start;
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu};
}

// Iterations that take about `seconds`: doubled from one until a run takes a tenth of it, then
// scaled up.
long IterationsFor(const Side& side, double seconds) {
  side.once();  // the first run pays for warming up
  for (long n = 1;; n *= 2) {
    const double took = Run(side, n).wall;
    if (took >= seconds / 10) {
      return std::max(n, static_cast<long>(std::ceil(static_cast<double>(n) * seconds / took)));
    }
  }
}

// A round is cut into this many slices, each running every side once: on a shared machine the
// load changes within a second, and sides that take turns often meet the same load.
constexpr int kSlices = 10;

// Runs `sides` (ours first, then the references) for `rounds` rounds and prints each round and
// the spread of the ratios to ours.
void Compare(const std::string& title, const std::vector<Side>& sides, int rounds, double seconds,
             const std::vector<std::string>& only) {
  if (!only.empty() && std::find(only.begin(), only.end(), title) == only.end()) return;
  std::vector<long> per_slice;
  for (const Side& side : sides) per_slice.push_back(IterationsFor(side, seconds / kSlices));
  std::printf("\n%s (iterations per round:", title.c_str());
  for (std::size_t s = 0; s < sides.size(); ++s) {
    std::printf(" %s %ld", sides[s].name.c_str(), per_slice[s] * kSlices);
  }
  std::printf("; load average %s)\n", bench::LoadAverage().c_str());
  // Time per iteration in milliseconds, by side and round.
  std::vector<std::vector<Timing>> runs(sides.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<Timing> sum(sides.size());
    for (int slice = 0; slice < kSlices; ++slice) {
      for (std::size_t k = 0; k < sides.size(); ++k) {
        // Each slice starts with another side, so no side always runs on a warmer machine.
        const std::size_t s = (k + static_cast<std::size_t>(slice)) % sides.size();
        const Timing t = Run(sides[s], per_slice[s]);
        sum[s].wall += t.wall;
        sum[s].cpu += t.cpu;
      }
    }
    for (std::size_t s = 0; s < sides.size(); ++s) {
      const double n = static_cast<double>(per_slice[s] * kSlices);
      runs[s].push_back({sum[s].wall * 1e3 / n, sum[s].cpu * 1e3 / n});
    }
    std::printf("  round %d:", round + 1);
    for (std::size_t s = 0; s < sides.size(); ++s) {
      std::printf("  %s %.2f ms", sides[s].name.c_str(), runs[s].back().wall);
    }
    std::printf("  ratios");
    for (std::size_t s = 1; s < sides.size(); ++s) {
      std::printf(" %.2f (cpu %.2f)", runs[0].back().wall / runs[s].back().wall,
                  runs[0].back().cpu / runs[s].back().cpu);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  for (std::size_t s = 1; s < sides.size(); ++s) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int r = 0; r < rounds; ++r) {
      wall.push_back(runs[0][r].wall / runs[s][r].wall);
      cpu.push_back(runs[0][r].cpu / runs[s][r].cpu);
    }
    std::printf("  %s / %s, min / median / max: %s (cpu time %s)\n", sides[0].name.c_str(),
                sides[s].name.c_str(), bench::SpreadText(bench::SpreadOf(wall)).c_str(),
                bench::SpreadText(bench::SpreadOf(cpu)).c_str());
  }
}

void RunAll(int rounds, double seconds, const std::vector<std::string>& only) {
  const std::string& doc = Document();
  Value parsed = Parse(doc).value;
  boost::json::monotonic_resource pool;
  const boost::json::value boost_parsed = boost::json::parse(doc, &pool);
  QueryResult records;
  if (Unmarshal(doc, records)) {
    std::fprintf(stderr, "the document does not decode\n");
    std::exit(1);
  }
  std::printf("document of %zu bytes, %d rounds of about %.2f s per side; load average %s\n",
              doc.size(), rounds, seconds, bench::LoadAverage().c_str());

  Compare("parse",
          {{"ours", [&] { benchmark::DoNotOptimize(Parse(doc)); }},
           {"Boost pool",
            [&] {
              boost::json::monotonic_resource resource;
              benchmark::DoNotOptimize(boost::json::parse(doc, &resource));
            }},
           {"Boost default", [&] { benchmark::DoNotOptimize(boost::json::parse(doc)); }}},
          rounds, seconds, only);
  Compare("write",
          {{"ours (Go's form)", [&] { benchmark::DoNotOptimize(Write(parsed)); }},
           {"Boost pool", [&] { benchmark::DoNotOptimize(boost::json::serialize(boost_parsed)); }}},
          rounds, seconds, only);
  Compare("text to records",
          {{"ours",
            [&] {
              QueryResult r;
              benchmark::DoNotOptimize(Unmarshal(doc, r));
            }},
           {"Boost value_to",
            [&] {
              benchmark::DoNotOptimize(boost::json::value_to<QueryResult>(boost::json::parse(doc)));
            }}},
          rounds, seconds, only);
  Compare("records to text",
          {{"ours", [&] { benchmark::DoNotOptimize(Marshal(records)); }},
           {"Boost value_from",
            [&] {
              benchmark::DoNotOptimize(boost::json::serialize(boost::json::value_from(records)));
            }}},
          rounds, seconds, only);
}

}  // namespace
}  // namespace peldor::base::json

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const double seconds = argc > 2 ? std::max(0.01, std::atof(argv[2])) : 0.5;
  peldor::base::json::RunAll(rounds, seconds,
                             std::vector<std::string>(argv + std::min(argc, 3), argv + argc));
  std::printf("\nload average at end %s\n", bench::LoadAverage().c_str());
  return 0;
}
