#include "dwixruntime/data/serializers/cleanjson/encoder.h"

#include <cmath>
#include <map>

#include "base/gofmt/strconv.h"
#include "base/json/base64.h"
#include "base/json/escape.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {
namespace {

// Values nest no deeper than outside input may: a tree deeper than this (or one that contains
// itself) fails instead of exhausting the stack.
constexpr int kMaxEncodeDepth = 1000;

bool KeepsUnsetFields(std::string_view structName) {
  return structName == "map-struct" || structName == "map-entry";
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Appends `v`; false on failure, whose description Failure() then gives (the text is of no
  // use then). `escape_html` is false only for a text that is the whole document.
  bool Write(const DataValuePtr& v, bool escape_html, int depth, std::string_view container) {
    if (v == nullptr) return Fail(container, "unsupported DataValue type <nil>");
    if (depth > kMaxEncodeDepth) {
      return Fail(container, "json: value nested more than 1000 levels deep");
    }
    const ValueToken* token = &v->Token();
    if (token == &VoidValuePtr) {
      out_ += "null";
    } else if (token == &BoolValuePtr) {
      out_ += static_cast<const BooleanValue&>(*v).Value() ? "true" : "false";
    } else if (token == &IntegerValuePtr) {
      out_ += base::gofmt::FormatInt(static_cast<const IntegerValue&>(*v).Value());
    } else if (token == &DoubleValuePtr) {
      const double d = static_cast<const DoubleValue&>(*v).Value();
      if (!std::isfinite(d)) {
        return Fail("DoubleWriter",
                    "json: unsupported value: " + base::gofmt::FormatFloat(d, 'g', -1, 64));
      }
      base::json::AppendFloat(out_, d, 64);
    } else if (token == &StringValuePtr) {
      base::json::AppendQuoted(out_, static_cast<const StringValue&>(*v).Value(), escape_html);
    } else if (token == &SecretValuePtr) {
      base::json::AppendQuoted(out_, static_cast<const SecretValue&>(*v).Value(), escape_html);
    } else if (token == &BlobValuePtr) {
      const auto& bytes = static_cast<const BlobValue&>(*v).Value();
      out_ += '"';
      base::json::AppendBase64(out_, bytes.data(), bytes.size());
      out_ += '"';
    } else if (token == &OptionalValuePtr) {
      const DataValuePtr& held = static_cast<const OptionalValue&>(*v).Value();
      if (held == nullptr) {
        out_ += "null";
      } else {
        return Write(held, true, depth + 1, "OptionalWriter");
      }
    } else if (token == &ListValuePtr) {
      const auto& list = static_cast<const ListValue&>(*v);
      return list.IsMap() ? MapList(list, depth) : List(list, depth);
    } else if (token == &StructValuePtr || token == &ErrorValuePtr) {
      return Struct(static_cast<const StructBase&>(*v), depth);
    } else {
      return Fail(container, std::string("unsupported DataValue type ") + token->name);
    }
    return true;
  }

  const std::string& Failure() const { return failure_; }

 private:
  // Records what went wrong, in the JSON encoder's words: the writer that met the fault and the
  // fault's text. Enclosing writers pass it on unchanged.
  bool Fail(std::string_view writer, std::string_view inner) {
    failure_ = "json: error calling MarshalJSON for type *cleanjson." + std::string(writer) + ": " +
               std::string(inner);
    return false;
  }

  bool List(const ListValue& list, int depth) {
    out_ += '[';
    bool first = true;
    for (const DataValuePtr& element : list.List()) {
      if (!first) out_ += ',';
      first = false;
      if (!Write(element, true, depth + 1, "ListWriter")) return false;
    }
    out_ += ']';
    return true;
  }

  bool Struct(const StructBase& s, int depth) {
    out_ += '{';
    bool first = true;
    const bool keepUnset = KeepsUnsetFields(s.Name());
    for (const auto& [name, value] : s.Fields()) {
      auto optional = ValueAs<OptionalValue>(value);
      if (optional != nullptr && !optional->IsSet() && !keepUnset) continue;
      if (!first) out_ += ',';
      first = false;
      base::json::AppendQuoted(out_, name, true);
      out_ += ':';
      if (!Write(value, true, depth + 1, "StructWriter")) return false;
    }
    out_ += '}';
    return true;
  }

  // Each entry's value is written apart first: entries are ordered by their key texts, and a
  // later entry of a key replaces an earlier one.
  bool MapList(const ListValue& list, int depth) {
    std::map<std::string, std::string> members;
    for (const DataValuePtr& element : list.List()) {
      auto entry = ValueAs<StructValue>(element);
      if (entry == nullptr) return Fail("MapListWriter", "invalid map entry in ListValue");
      const DataValuePtr key = entry->Field("key").value;
      std::string keyText;
      if (auto i = ValueAs<IntegerValue>(key)) {
        keyText = base::gofmt::FormatInt(i->Value());
      } else if (auto s = ValueAs<StringValue>(key)) {
        keyText = s->Value();
      } else {
        return Fail("MapListWriter", "invalid type of key field in map dataValue representation");
      }
      std::string valueText;
      Writer inner(valueText);
      if (!inner.Write(entry->Field("value").value, true, depth + 1, "MapListWriter")) {
        failure_ = inner.Failure();
        return false;
      }
      members.insert_or_assign(std::move(keyText), std::move(valueText));
    }
    out_ += '{';
    bool first = true;
    for (const auto& [key, value] : members) {
      if (!first) out_ += ',';
      first = false;
      base::json::AppendQuoted(out_, key, true);
      out_ += ':';
      out_ += value;
    }
    out_ += '}';
    return true;
  }

  std::string& out_;
  std::string failure_;
};

}  // namespace

base::Result<std::string> DataValueToJsonEncoder::Encode(const DataValuePtr& val) const {
  if (val == nullptr) {
    return {"", l10n::NewRuntimeError("dwix.data.serializers.rest.datavalue.error",
                                      {{"type", "<nil>"}})};
  }
  std::string out;
  // Only a STRING that is the whole document keeps "<", ">" and "&" as they are; a SECRET is
  // written like every other text.
  const bool wholeText = &val->Token() == &StringValuePtr;
  Writer writer(out);
  if (!writer.Write(val, !wholeText, 0, "Encoder")) {
    return {"", l10n::NewRuntimeError("dwix.data.serializers.json.marshall.error",
                                      {{"errorMessage", writer.Failure()}})};
  }
  return {std::move(out), {}};
}

}  // namespace peldor::dwixruntime::data::serializers::cleanjson
