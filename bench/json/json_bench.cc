// JSON on the provider-result road: a 5 MB query result (many small records of numbers and short
// texts) parsed into our Value and written back in Go's form, and decoded into / encoded from
// records through reflection, beside Boost.JSON's own parse and serialize of the same bytes, and
// its value_to / value_from of the same records, in the same run. The references for parse and
// write keep the document in Boost's pool allocator (monotonic_resource), as its users do for
// speed; its parse with the default allocator is shown too.
//
//   json_bench [Google Benchmark flags]
//
// Unless told otherwise it runs 9 repetitions of each benchmark in random order, and prints, for
// each of our benchmarks and its reference, the ratio of their times per repetition and min /
// median / max over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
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

void BM_OurParse(benchmark::State& state) {
  const std::string& doc = Document();
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
  for (auto _ : state) benchmark::DoNotOptimize(Parse(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurParse)->Unit(benchmark::kMillisecond);

void BM_BoostParse(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_BoostParse)->Unit(benchmark::kMillisecond);

void BM_BoostParsePool(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    boost::json::monotonic_resource pool;
    benchmark::DoNotOptimize(boost::json::parse(doc, &pool));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_BoostParsePool)->Unit(benchmark::kMillisecond);

void BM_OurWriteGo(benchmark::State& state) {
  const std::string& doc = Document();
  Value v = Parse(doc).value;
  for (auto _ : state) benchmark::DoNotOptimize(Write(v));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurWriteGo)->Unit(benchmark::kMillisecond);

void BM_BoostSerializePool(benchmark::State& state) {
  const std::string& doc = Document();
  boost::json::monotonic_resource pool;
  boost::json::value v = boost::json::parse(doc, &pool);
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(v));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_BoostSerializePool)->Unit(benchmark::kMillisecond);

void BM_OurUnmarshalRecords(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    QueryResult r;
    benchmark::DoNotOptimize(Unmarshal(doc, r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurUnmarshalRecords)->Unit(benchmark::kMillisecond);

void BM_OurMarshalRecords(benchmark::State& state) {
  const std::string& doc = Document();
  QueryResult r;
  if (Unmarshal(doc, r)) state.SkipWithError("document does not decode");
  for (auto _ : state) benchmark::DoNotOptimize(Marshal(r));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurMarshalRecords)->Unit(benchmark::kMillisecond);

void BM_BoostValueToRecords(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    benchmark::DoNotOptimize(boost::json::value_to<QueryResult>(boost::json::parse(doc)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_BoostValueToRecords)->Unit(benchmark::kMillisecond);

void BM_BoostValueFromRecords(benchmark::State& state) {
  const std::string& doc = Document();
  QueryResult r;
  if (Unmarshal(doc, r)) state.SkipWithError("document does not decode");
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(boost::json::value_from(r)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_BoostValueFromRecords)->Unit(benchmark::kMillisecond);

// The console's report, and each repetition's time kept by benchmark name for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times_[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Ours over the reference, repetition by repetition (in the order each ran).
  void PrintRatio(const std::string& ours, const std::string& ref) const {
    auto a = times_.find(ours);
    auto b = times_.find(ref);
    if (a == times_.end() || b == times_.end()) return;
    std::vector<double> ratios;
    std::string each;
    for (std::size_t i = 0; i < a->second.size() && i < b->second.size(); ++i) {
      ratios.push_back(a->second[i] / b->second[i]);
      char text[16];
      std::snprintf(text, sizeof text, " %.2f", ratios.back());
      each += text;
    }
    std::printf("%-24s / %-24s %s  (each:%s)\n", ours.c_str(), ref.c_str(),
                bench::SpreadText(bench::SpreadOf(ratios)).c_str(), each.c_str());
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, std::strlen(name)) == 0) return true;
  }
  return false;
}

}  // namespace
}  // namespace peldor::base::json

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=9";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!peldor::base::json::HasFlag(argc, argv, "--benchmark_repetitions")) {
    args.push_back(repetitions);
    args.push_back(interleave);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  std::printf("load average at start %s\n", bench::LoadAverage().c_str());
  peldor::base::json::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("load average at end %s\nratio of times, min / median / max:\n",
              bench::LoadAverage().c_str());
  reporter.PrintRatio("BM_OurParse", "BM_BoostParsePool");
  reporter.PrintRatio("BM_OurParse", "BM_BoostParse");
  reporter.PrintRatio("BM_OurWriteGo", "BM_BoostSerializePool");
  reporter.PrintRatio("BM_OurUnmarshalRecords", "BM_BoostValueToRecords");
  reporter.PrintRatio("BM_OurMarshalRecords", "BM_BoostValueFromRecords");
  benchmark::Shutdown();
  return 0;
}
