// The XML codec on the SOAP road: a 5 MB reply shaped like the property collector's answer
// (thousands of objects, each with its reference and typed property values) read token by token
// and decoded into records, beside libxml2's streaming reader reading the same bytes to the end;
// and the same records encoded, beside libxml2's xmlTextWriter writing the same document into
// memory; all in the same run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <string>

#include "testing/dal25_reply.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/encoder.h"

namespace benchtypes {

namespace types = peldor::torvane::dal25::types;
namespace xml = peldor::torvane::dal25::xml;

// Stands for the one type name that Lookup answers itself; all other names go to the registry.
struct VirtualMachinePowerState : peldor::base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(VirtualMachinePowerState, "types")

struct DynamicProperty {
  std::string Name;
  // The record leaves the value's type open, so a decoder needs its TypeFunc set to Lookup to turn
  // a type name into a type.
  types::AnyType Val;
};
PELDOR_RECORD(DynamicProperty, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Val, R"(xml:"val,typeattr")"))

struct ObjectContent {
  types::ManagedObjectReference Obj;
  std::vector<DynamicProperty> PropSet;
};
PELDOR_RECORD(ObjectContent, "types", PELDOR_FIELD(Obj, R"(xml:"obj")"),
              PELDOR_FIELD(PropSet, R"(xml:"propSet,omitempty")"))

struct RetrieveResult {
  std::vector<ObjectContent> Objects;
};
PELDOR_RECORD(RetrieveResult, "types", PELDOR_FIELD(Objects, R"(xml:"objects")"))

struct RetrievePropertiesExResponse {
  xml::Name XMLName;
  std::shared_ptr<RetrieveResult> Returnval;
};
PELDOR_RECORD(RetrievePropertiesExResponse, "types",
              PELDOR_FIELD(XMLName, R"(xml:"urn:dal25 RetrievePropertiesExResponse")"),
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct Body {
  RetrievePropertiesExResponse Res;
};
PELDOR_RECORD(Body, "types", PELDOR_FIELD(Res, R"(xml:",any")"))

struct Envelope {
  xml::Name XMLName;
  Body Body_;
};
PELDOR_RECORD(Envelope, "types",
              PELDOR_FIELD(XMLName, R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Envelope")"),
              PELDOR_FIELD(Body_, R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Body")"))

const peldor::base::reflect::Type* Lookup(std::string_view name) {
  // Tested before the registry, so this name yields the record type declared above whatever
  // types::Types would answer for it.
  if (name == "VirtualMachinePowerState") {
    return peldor::base::reflect::TypeOf<VirtualMachinePowerState>();
  }
  return types::Types(name);
}

}  // namespace benchtypes

namespace peldor::torvane::dal25::xml {
namespace {

// The document is built once, on the first call, and shared by reference afterwards. Each
// benchmark calls this before its timed loop, so building the text is never part of a measurement.
// 5100 objects of about 1 KB give the 5 MB.
const std::string& Reply() {
  // About 1 KB per object.
  static const std::string doc = testing::PropertyCollectorReply(5100);
  return doc;
}

void BM_OurTokens(benchmark::State& state) {
  const std::string& doc = Reply();
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
  for (auto _ : state) {
    // A decoder is used up by one pass over the text, so each iteration makes its own. The count
    // runs until Token reports an error, which is also how the end of the input shows.
    Decoder d(doc);
    std::size_t tokens = 0;
    while (!d.Token().err) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurTokens)->Unit(benchmark::kMillisecond);

void BM_OurDecodeRecords(benchmark::State& state) {
  const std::string& doc = Reply();
  // Done ahead of the loop to keep registration out of the timing, and repeated in the marshalling
  // benchmark because a filter may run either one alone.
  types::RegisterTypes();
  for (auto _ : state) {
    Decoder d(doc);
    d.TypeFunc = benchtypes::Lookup;
    // Declared inside the loop, so every pass fills empty records, and allocating and freeing them
    // counts towards the time.
    benchtypes::Envelope env;
    if (base::Error err = d.Decode(&env)) state.SkipWithError(err.Text().c_str());
    benchmark::DoNotOptimize(env);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurDecodeRecords)->Unit(benchmark::kMillisecond);

void BM_OurMarshalRecords(benchmark::State& state) {
  const std::string& doc = Reply();
  types::RegisterTypes();
  Decoder d(doc);
  d.TypeFunc = benchtypes::Lookup;
  benchtypes::Envelope env;
  // The records to encode are decoded once, untimed. An error reported before the loop keeps the
  // loop from being entered.
  if (base::Error err = d.Decode(&env)) state.SkipWithError(err.Text().c_str());
  std::size_t written = 0;
  for (auto _ : state) {
    auto [out, err] = Marshal(env);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["out_bytes"] = static_cast<double>(written);
  // The rate is taken over the bytes produced, not over the reply's size, since the encoder's text
  // need not be as long as the text it was decoded from. Every iteration encodes the same records,
  // so the last size holds for all of them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK(BM_OurMarshalRecords)->Unit(benchmark::kMillisecond);

// Writes the element tree under `node` through libxml2's writer.
void WriteTree(xmlTextWriterPtr w, xmlNodePtr node) {
  // Siblings are walked by the loop and children by recursion, so the stack grows with the nesting
  // depth and not with the thousands of objects side by side.
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE) {
      // The tree holds text with its entities resolved; this call escapes it again, so "&" goes
      // out as "&amp;".
      xmlTextWriterWriteString(w, node->content);
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlTextWriterStartElement(w, node->name);
    // libxml2 keeps namespace declarations apart from the ordinary attributes, so they need a loop
    // of their own. A prefix "xsi" becomes the attribute "xmlns:xsi"; a null prefix is the default
    // namespace, "xmlns".
    for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
      std::string name =
          ns->prefix ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix)) : "xmlns";
      xmlTextWriterWriteAttribute(w, reinterpret_cast<const xmlChar*>(name.c_str()), ns->href);
    }
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
      // An attribute's value sits in a child text node, and an attribute without a value has no
      // child.
      xmlTextWriterWriteAttribute(w, a->name, a->children ? a->children->content : nullptr);
    }
    WriteTree(w, node->children);
    xmlTextWriterEndElement(w);
  }
}

void BM_Libxml2Writer(benchmark::State& state) {
  const std::string& doc = Reply();
  // Parsed once outside the loop, so only walking the tree and writing it are timed.
  // XML_PARSE_NONET forbids fetching anything over the network.
  xmlDocPtr tree =
      xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, XML_PARSE_NONET);
  std::size_t written = 0;
  for (auto _ : state) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
    WriteTree(w, xmlDocGetRootElement(tree));
    // The writer buffers its output, so the length read next would fall short without the flush.
    // The writer is freed before the buffer it writes into.
    xmlTextWriterFlush(w);
    written = static_cast<std::size_t>(xmlBufferLength(buf));
    xmlFreeTextWriter(w);
    xmlBufferFree(buf);
  }
  xmlFreeDoc(tree);
  state.counters["out_bytes"] = static_cast<double>(written);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK(BM_Libxml2Writer)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader(benchmark::State& state) {
  const std::string& doc = Reply();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr,
                                                 nullptr, XML_PARSE_NONET);
    // xmlTextReaderRead gives 1 for each node, 0 at the end and -1 on an error, so the loop stops
    // on either of the last two.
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
