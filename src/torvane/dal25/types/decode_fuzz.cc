// Decodes arbitrary bytes into a record with polymorphic, sequence, attribute and nested fields,
// with the dal25 type lookup, so that no input crashes the decoder or nests it past its limit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::types {

struct FuzzNode {
  std::string Id;
  std::vector<xml::Attr> Other;
  AnyType Val;
  std::vector<AnyType> Vals;
  std::vector<LocalizedMethodFault> Faults;
  std::vector<ManagedObjectReference> Refs;
  std::shared_ptr<FuzzNode> Child;
  std::string Text;
  std::string Inner;
  std::uint16_t Count = 0;
};
PELDOR_RECORD(FuzzNode, "types", PELDOR_FIELD(Id, R"(xml:"id,attr")"),
              PELDOR_FIELD(Other, R"(xml:",any,attr")"), PELDOR_FIELD(Val, R"(xml:"val,typeattr")"),
              PELDOR_FIELD(Vals, R"(xml:"a>vals,typeattr")"),
              PELDOR_FIELD(Faults, R"(xml:"fault")"), PELDOR_FIELD(Refs, R"(xml:"ref")"),
              PELDOR_FIELD(Child, R"(xml:"child")"), PELDOR_FIELD(Text, R"(xml:",chardata")"),
              PELDOR_FIELD(Inner, R"(xml:"raw>x")"), PELDOR_FIELD(Count, R"(xml:"count")"))

}  // namespace peldor::torvane::dal25::types

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace peldor::torvane::dal25;
  types::RegisterTypes();
  xml::Decoder d(std::string_view(reinterpret_cast<const char*>(data), size));
  d.TypeFunc = types::Types;
  d.MaxDepth = 64;
  types::FuzzNode node;
  // A refusal is the expected answer to most inputs; only a crash or a sanitizer report counts.
  std::ignore = d.Decode(&node);
  return 0;
}
