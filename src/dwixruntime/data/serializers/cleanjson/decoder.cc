/*
 * Turns a parsed JSON tree into data values by recursion: Decode starts DecodeAt at depth 0, and
 * array elements and object members are decoded one level deeper. The first error travels up
 * through the enclosing calls unchanged and the partly built lists and structures are dropped, so
 * a caller gets either a whole value or an error.
 */
#include "dwixruntime/data/serializers/cleanjson/decoder.h"

#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {
namespace {

// Decoded JSON that outside input could produce nests no deeper than the parser's limit for it;
// deeper trees made in code fail here instead of exhausting the stack.
constexpr int kMaxDecodeDepth = 1000;

base::Result<DataValuePtr> DecodeAt(const base::json::Value& j, int depth) {
  using Kind = base::json::Value::Kind;
  // The root has depth 0, so 1001 nested arrays still decode (the innermost has depth 1000) and
  // one more level fails.
  if (depth > kMaxDecodeDepth) {
    return {nullptr, l10n::NewRuntimeError("dwix.data.serializers.unsupported.json.type",
                                           {{"jsonType", "value nested too deep"}})};
  }
  switch (j.kind()) {
    case Kind::kNull:
      return {NewOptionalValue(), {}};
    case Kind::kBool:
      return {NewBooleanValue(j.AsBool()), {}};
    case Kind::kString:
      return {NewStringValue(j.text()), {}};
    case Kind::kNumber: {
      // Most numbers with a fraction or an exponent are no integers: skip the failing attempt.
      const bool integral = j.text().find_first_of(".eE") == std::string::npos;
      if (integral) {
        // An integer beyond 64 bits is no error yet: 18446744073709551615 fails here and falls
        // through to become a DOUBLE.
        if (auto [i, err] = j.Int64(); !err) return {NewIntegerValue(i), {}};
      }
      // Whole numbers written as 1.0 or -7e2 also end up as DOUBLE; 1e400 overflows and gives the
      // error below.
      if (auto [d, err] = j.Float64(); !err) return {NewDoubleValue(d), {}};
      return {nullptr, l10n::NewRuntimeErrorNoParam("dwix.data.invalid.json.number")};
    }
    case Kind::kArray: {
      auto list = NewListValue();
      list->List().reserve(j.items().size());
      for (const base::json::Value& item : j.items()) {
        auto [v, err] = DecodeAt(item, depth + 1);
        if (err) return {nullptr, err};
        list->Add(std::move(v));
      }
      return {list, {}};
    }
    case Kind::kObject: {
      auto s = NewStructValue("");
      for (const auto& [name, member] : j.members()) {
        auto [v, err] = DecodeAt(member, depth + 1);
        if (err) return {nullptr, err};
        s->SetField(name, std::move(v));
      }
      return {s, {}};
    }
  }
  // Reached only by a kind without a case above; the switch has no default, so compiler warnings
  // can point at a newly added kind.
  return {nullptr,
          l10n::NewRuntimeError("dwix.data.serializers.unsupported.json.type",
                                {{"jsonType", std::string(base::json::KindWord(j.kind()))}})};
}

}  // namespace

base::Result<DataValuePtr> JsonToDataValueDecoder::Decode(
    const base::json::Value& cleanJson) const {
  return DecodeAt(cleanJson, 0);
}

}  // namespace peldor::dwixruntime::data::serializers::cleanjson
