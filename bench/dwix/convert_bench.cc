// The dwix conversions of generated records: 10,000 records (texts, integers, an optional, a
// list and a nested record) turned into data values with ConvertToDwix and back with
// ConvertToNative, beside base/json's encoding and decoding of the same records, which walks the
// same reflection descriptors. Each benchmark reports the time per record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/type_converter.h"
#include "resident_heap_main.h"

namespace benchrecords {

// Times four conversions of one shared list of records: to data values and back, and to JSON text
// and back. The list is built once and reused, so the four work on the same content. The dwix pair
// is steered by a binding type assembled by hand, while the JSON pair needs only the registrations
// beside the structs. The two decoding benchmarks first run the matching encoder once, outside the
// timed loop, to get their input. The per-record figure is set after the loop, when the iteration
// count is known.
struct Owner {
  std::string Name;
  int64_t Id = 0;
};
PELDOR_RECORD(Owner, "bench", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Id, R"(json:"id")"))

struct Spec {
  int64_t Id = 0;
  std::string Memo;
  std::string Counter;
  int64_t IntervalSecs = 0;
  std::optional<int64_t> Expiration;
  std::vector<std::string> Resources;
  Owner Owner_;
};
PELDOR_RECORD(Spec, "bench", PELDOR_FIELD(Id, R"(json:"id")"), PELDOR_FIELD(Memo, R"(json:"memo")"),
              PELDOR_FIELD(Counter, R"(json:"counter")"),
              PELDOR_FIELD(IntervalSecs, R"(json:"interval")"),
              PELDOR_FIELD(Expiration, R"(json:"expiration")"),
              PELDOR_FIELD(Resources, R"(json:"resources")"),
              PELDOR_FIELD(Owner_, R"(json:"owner")"))

}  // namespace benchrecords

namespace peldor::dwixruntime::bindings {
namespace {

using base::reflect::TypeOf;
using benchrecords::Spec;

constexpr int kRecords = 10000;

// Describes a list of Spec to the converter. The first braces give the dwix field names and their
// types, and the second map those names to the C++ member names, so "interval" leads to
// IntervalSecs. A field added to Spec has to appear in both, as well as in the registration, for
// the dwix and JSON sides to keep doing equal work.
BindingTypePtr SpecsType() {
  auto text = std::make_shared<StringType>();
  auto integer = std::make_shared<IntegerType>();
  auto owner = NewStructType("bench.owner", {{"name", text}, {"id", integer}},
                             TypeOf<benchrecords::Owner>(), {{"name", "Name"}, {"id", "Id"}});
  auto spec = NewStructType(
      "bench.spec",
      {{"id", integer},
       {"memo", text},
       {"counter", text},
       {"interval", integer},
       {"expiration", std::make_shared<OptionalType>(integer)},
       {"resources", std::make_shared<ListType>(text, TypeOf<std::vector<std::string>>())},
       {"owner", owner}},
      TypeOf<Spec>(),
      {{"id", "Id"},
       {"memo", "Memo"},
       {"counter", "Counter"},
       {"interval", "IntervalSecs"},
       {"expiration", "Expiration"},
       {"resources", "Resources"},
       {"owner", "Owner_"}});
  return std::make_shared<ListType>(spec, TypeOf<std::vector<Spec>>());
}

// The static is filled on the first call and lives until the program ends, so references to it
// stay valid across benchmarks.
const std::vector<Spec>& Records() {
  static const std::vector<Spec> records = [] {
    std::vector<Spec> r;
    for (int i = 0; i < kRecords; ++i) {
      Spec s;
      s.Id = 1000 + i;
      s.Memo = "spec " + std::to_string(i);
      s.Counter = "cpu.usage.average";
      s.IntervalSecs = 20;
      // Even indexes carry a value and odd ones stay empty, so half of the records exercise each
      // state of the optional.
      if (i % 2 == 0) s.Expiration = 1714559696 + i;
      // Hosts repeat every 50 records while the VM text is unique: record 51 holds "HOST:host-1"
      // and "VM:vm-51".
      s.Resources = {"HOST:host-" + std::to_string(i % 50), "VM:vm-" + std::to_string(i)};
      s.Owner_ = {"admin", i % 7};
      r.push_back(std::move(s));
    }
    return r;
  }();
  return records;
}

// kIsRate divides the record count by the measured time and kInvert flips the result into seconds
// per record. For example, 100 iterations taking 2 s make 1,000,000 records, 500,000 per second,
// reported as 2 microseconds. Call it after the loop, because iterations() is still zero before
// it.
void PerRecord(benchmark::State& state) {
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ConvertToDwix(benchmark::State& state) {
  const BindingTypePtr type = SpecsType();
  const NativeValue records = BorrowNative(Records());
  TypeConverter converter;
  for (auto _ : state) benchmark::DoNotOptimize(converter.ConvertToDwix(records, type));
  PerRecord(state);
}
BENCHMARK(BM_ConvertToDwix)->Unit(benchmark::kMillisecond);

void BM_ConvertToNative(benchmark::State& state) {
  const BindingTypePtr type = SpecsType();
  TypeConverter converter;
  const data::DataValuePtr value = converter.ConvertToDwix(BorrowNative(Records()), type).value;
  for (auto _ : state) benchmark::DoNotOptimize(converter.ConvertToNative(value, type));
  PerRecord(state);
}
BENCHMARK(BM_ConvertToNative)->Unit(benchmark::kMillisecond);

void BM_JsonMarshal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(base::json::Marshal(Records()));
  PerRecord(state);
}
BENCHMARK(BM_JsonMarshal)->Unit(benchmark::kMillisecond);

void BM_JsonUnmarshal(benchmark::State& state) {
  const std::string text = base::json::Marshal(Records()).value;
  for (auto _ : state) {
    // A fresh vector per iteration makes every decode start from empty, so growing and freeing the
    // list is part of the measured time.
    std::vector<Spec> out;
    benchmark::DoNotOptimize(base::json::Unmarshal(text, out));
  }
  PerRecord(state);
}
BENCHMARK(BM_JsonUnmarshal)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace peldor::dwixruntime::bindings

int main(int argc, char** argv) { return RunWithResidentHeap(argc, argv); }
