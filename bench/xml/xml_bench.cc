// The XML codec on the SOAP-reply road: a 5 MB reply shaped like the property collector's answer
// (thousands of objects, each with its reference and typed property values) read token by token,
// beside libxml2's streaming reader reading the same bytes to the end in the same run.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <string>

#include "testing/dal25_reply.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::xml {
namespace {

const std::string& Reply() {
  // About 1 KB per object.
  static const std::string doc = testing::PropertyCollectorReply(5100);
  return doc;
}

void BM_OurTokens(benchmark::State& state) {
  const std::string& doc = Reply();
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
  for (auto _ : state) {
    Decoder d(doc);
    std::size_t tokens = 0;
    while (!d.Token().err) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurTokens)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader(benchmark::State& state) {
  const std::string& doc = Reply();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr,
                                                 nullptr, XML_PARSE_NONET);
    std::size_t nodes = 0;
    while (xmlTextReaderRead(reader) == 1) ++nodes;
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Libxml2Reader)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace peldor::torvane::dal25::xml

BENCHMARK_MAIN();
