/*
 * Stores a call's security properties and writes them as JSON. A property is either a decoded JSON
 * value, wrapped by WireProperty in a private handle type, or a value of another reflected type.
 * WireValue tells the two apart by that handle type, and both the text lookup and the JSON writer
 * ask it first. MarshalJSON passes the whole map to AppendSecurityProperties, which sends wire
 * values to a recursive writer and the rest to the general encoder.
 */
#include "dwixruntime/core/security_context.h"

#include <algorithm>
#include <vector>

#include "base/json/encode.h"
#include "base/json/escape.h"
#include "base/reflect/handle.h"
#include "base/reflect/type_of.h"

namespace peldor::dwixruntime::core {
namespace {

// A wire value as a property holds it: a handle codecs never enter, so a record decoder can
// never take it for a record of its own.
class WireJson {
 public:
  explicit WireJson(base::json::Value v) : value(std::move(v)) {}
  base::json::Value value;
};
PELDOR_HANDLE(WireJson, "core")
using WireHolder = std::shared_ptr<WireJson>;

}  // namespace

// Wire values come from a parser that bounds their depth, so the recursion is bounded too.
void AppendWireValue(std::string& out, const base::json::Value& v) {
  using Kind = base::json::Value::Kind;
  switch (v.kind()) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kBool:
      out += v.AsBool() ? "true" : "false";
      return;
    case Kind::kNumber:
      // The number's text is copied without passing through a double, so no digits are rounded.
      out += v.text();
      return;
    case Kind::kString:
      base::json::AppendQuoted(out, v.text());
      return;
    case Kind::kArray: {
      out += '[';
      bool first = true;
      for (const base::json::Value& item : v.items()) {
        if (!first) out += ',';
        first = false;
        AppendWireValue(out, item);
      }
      out += ']';
      return;
    }
    case Kind::kObject: {
      std::vector<const base::json::Value::Member*> members;
      members.reserve(v.members().size());
      for (const auto& m : v.members()) members.push_back(&m);
      // Sorts pointers, so no member is copied and the const value keeps its order. Stability
      // matters for repeated names: {"b":1,"a":2,"a":3} is written as {"a":2,"a":3,"b":1}.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* m : members) {
        if (!first) out += ',';
        first = false;
        base::json::AppendQuoted(out, m->first);
        out += ':';
        AppendWireValue(out, m->second);
      }
      out += '}';
      return;
    }
  }
}

// The result points into the shared WireJson, so it must not outlive the last property that holds
// that handle.
const base::json::Value* WireValue(const base::reflect::Any& property) {
  if (property.type() != base::reflect::TypeOf<WireHolder>()) return nullptr;
  return &(*static_cast<const WireHolder*>(property.value()))->value;
}

std::optional<std::string> PropertyText(const base::reflect::Any& property) {
  if (const base::json::Value* wire = WireValue(property)) {
    // A wire value that isn't a string has no text here: the number 12 gives nullopt, not "12".
    if (wire->IsString()) return wire->text();
    return std::nullopt;
  }
  if (property.type() == base::reflect::TypeOf<std::string>()) {
    return *static_cast<const std::string*>(property.value());
  }
  return std::nullopt;
}

base::reflect::Any WireProperty(base::json::Value value) {
  base::reflect::Any a;
  a.Set(base::reflect::TypeOf<WireHolder>(),
        std::make_shared<WireHolder>(std::make_shared<WireJson>(std::move(value))));
  return a;
}

base::Error AppendSecurityProperties(std::string& out, const SecurityContextMap& properties) {
  out += '{';
  bool first = true;
  // The map already iterates in ascending key order, so the top level needs no sort of its own.
  for (const auto& [key, value] : properties) {
    if (!first) out += ',';
    first = false;
    base::json::AppendQuoted(out, key);
    out += ':';
    if (const base::json::Value* wire = WireValue(value)) {
      AppendWireValue(out, *wire);
      continue;
    }
    base::reflect::Any held = value;
    if (base::Error err = base::json::AppendEncoded(out, base::reflect::Value::Of(held))) {
      return err;
    }
  }
  out += '}';
  return {};
}

base::reflect::Any SecurityContextImpl::Property(std::string_view key) const {
  auto it = contextData_.find(key);
  return it == contextData_.end() ? base::reflect::Any() : it->second;
}

void SecurityContextImpl::SetProperty(std::string key, base::reflect::Any value) {
  contextData_.insert_or_assign(std::move(key), std::move(value));
}

base::Result<std::string> SecurityContextImpl::MarshalJSON() const {
  std::string out;
  // The partial text left by a failed append is dropped; the caller gets an empty string with the
  // error.
  if (base::Error err = AppendSecurityProperties(out, contextData_)) return {"", err};
  return {std::move(out), {}};
}

}  // namespace peldor::dwixruntime::core
