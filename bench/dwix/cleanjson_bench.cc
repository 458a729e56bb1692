// The plain JSON form of values, as streams and REST bodies carry it: a 10,000-element list of
// structures (numbers, short texts, a nested optional) written by Encode beside base/json's
// writer of the same tree held as a json::Value with sorted keys; and that text decoded (parsed,
// then Decode) beside base/json's parse alone. All in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json/parse.h"
#include "base/json/value.h"
#include "base/json/write.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/data/struct_value.h"
#include "resident_heap_main.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {
namespace {

constexpr int kElements = 10000;

// One element: {"cid":"cpu.usage","mid":7,"provider":{"id":"host-12"},"ts":..,"val":..}, the
// provider an optional that holds a structure.
DataValuePtr Element(int i) {
  auto provider =
      NewStructValue("provider", {{"id", NewStringValue("host-" + std::to_string(i % 50))}});
  return NewStructValue("sample", {{"val", NewDoubleValue(i * 0.25)},
                                   {"ts", NewIntegerValue(1714559696 + i)},
                                   {"cid", NewStringValue("cpu.usage")},
                                   {"mid", NewIntegerValue(i % 9)},
                                   {"provider", NewOptionalValue(provider)}});
}

const DataValuePtr& Tree() {
  static const DataValuePtr tree = [] {
    auto list = NewListValue();
    for (int i = 0; i < kElements; ++i) list->Add(Element(i));
    return list;
  }();
  return tree;
}

// The same document as a json::Value, members already in ascending order.
const base::json::Value& JsonTree() {
  static const base::json::Value tree = [] {
    std::vector<base::json::Value> items;
    for (int i = 0; i < kElements; ++i) {
      items.push_back(base::json::Value::Object({
          {"cid", base::json::Value::String("cpu.usage")},
          {"mid", base::json::Value::Number(std::to_string(i % 9))},
          {"provider", base::json::Value::Object(
                           {{"id", base::json::Value::String("host-" + std::to_string(i % 50))}})},
          {"ts", base::json::Value::Number(std::to_string(1714559696 + i))},
          {"val", base::json::Value::Number(std::to_string(i * 0.25))},
      }));
    }
    return base::json::Value::Array(std::move(items));
  }();
  return tree;
}

void BM_Encode(benchmark::State& state) {
  DataValueToJsonEncoder encoder;
  for (auto _ : state) benchmark::DoNotOptimize(encoder.Encode(Tree()));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(base::json::Write(JsonTree()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_ParseAndDecode(benchmark::State& state) {
  const std::string text = DataValueToJsonEncoder().Encode(Tree()).value;
  JsonToDataValueDecoder decoder;
  for (auto _ : state) {
    auto parsed = base::json::Parse(text);
    benchmark::DoNotOptimize(decoder.Decode(parsed.value));
  }
}
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  const std::string text = DataValueToJsonEncoder().Encode(Tree()).value;
  for (auto _ : state) benchmark::DoNotOptimize(base::json::Parse(text));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace peldor::dwixruntime::data::serializers::cleanjson

int main(int argc, char** argv) { return RunWithResidentHeap(argc, argv); }
