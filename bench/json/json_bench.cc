// JSON on the provider-result road: a 5 MB query result (many small records of numbers and short
// texts) parsed into our Value and written back in Go's form, and decoded into / encoded from
// records through reflection, beside Boost.JSON's own parse and serialize of the same bytes in
// the same run.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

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

void BM_OurWriteGo(benchmark::State& state) {
  const std::string& doc = Document();
  Value v = Parse(doc).value;
  for (auto _ : state) benchmark::DoNotOptimize(Write(v));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurWriteGo)->Unit(benchmark::kMillisecond);

void BM_BoostSerialize(benchmark::State& state) {
  const std::string& doc = Document();
  boost::json::value v = boost::json::parse(doc);
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(v));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_BoostSerialize)->Unit(benchmark::kMillisecond);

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

}  // namespace
}  // namespace peldor::base::json

BENCHMARK_MAIN();
