// Feeds arbitrary bytes to the parser, what it accepts to both writers and back, and the parsed
// value to the record decoder and encoder, so that no input crashes them and what they write is
// always readable again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/canonical.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/parse.h"
#include "base/json/raw_message.h"
#include "base/json/write.h"

namespace fuzztypes {

namespace reflect = peldor::base::reflect;

struct Leaf {
  std::int8_t Small = 0;
  float F = 0;
  std::string S;
  peldor::base::Time When;
};
PELDOR_RECORD(Leaf, "fuzz", PELDOR_FIELD(Small, R"(json:"small")"), PELDOR_FIELD(F, R"(json:"f")"),
              PELDOR_FIELD(S, R"(json:"s,string")"), PELDOR_FIELD(When, R"(json:"when")"))

struct Root {
  std::optional<std::vector<Leaf>> Leaves;
  std::map<std::int32_t, Leaf> ByNumber;
  std::vector<std::uint8_t> Bytes;
  std::uint64_t Count = 0;
  peldor::base::json::RawMessage Raw;
  reflect::Any Free;
  std::shared_ptr<Root> Next;
};
PELDOR_RECORD(Root, "fuzz", PELDOR_FIELD(Leaves, R"(json:"leaves")"),
              PELDOR_FIELD(ByNumber, R"(json:"by")"), PELDOR_FIELD(Bytes, R"(json:"bytes")"),
              PELDOR_FIELD(Count, R"(json:"count,string")"), PELDOR_FIELD(Raw, R"(json:"raw")"),
              PELDOR_FIELD(Free, R"(json:"free")"), PELDOR_FIELD(Next, R"(json:"next")"))

}  // namespace fuzztypes

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace peldor::base::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseOptions options;
  options.max_depth = 200;
  options.first_value = size > 0 && data[0] == ' ';
  auto [v, err] = Parse(text, options);
  if (err) return 0;
  std::string written = Write(v);
  auto [again, err2] = Parse(written);
  if (err2 || Write(again) != written) std::abort();
  auto [canonical, cerr] = Canonical(v);
  if (!cerr && Parse(canonical).err) std::abort();

  fuzztypes::Root root;
  // Most inputs do not fit the record; what was filled before the mismatch must still encode.
  std::ignore = DecodeValue(v, peldor::base::reflect::Value::Of(root));
  auto [encoded, eerr] = Marshal(root);
  if (!eerr && Parse(encoded).err) std::abort();
  return 0;
}
