/*
 * Decides whether property values satisfy a filter's entries. MatchProperty finds the entry by the
 * property's name, and MatchValue then compares the two held values by type: equality first, then
 * list elements, then a scalar conversion, then text. The list and object methods build on
 * MatchProperty and stop at the first property that fails. Held values are borrowed addresses, so
 * the filter and the properties must outlive the call, and nothing here changes either of them.
 */
#include "torvane/property/filter.h"

#include <fmt/format.h>

#include "base/gofmt/strconv.h"
#include "base/reflect/deep_equal.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/property/pattern.h"

namespace peldor::torvane::property {
namespace {

namespace reflect = base::reflect;
using reflect::Kind;

// A held value: its type and object, with a reference seen through to its record.
struct Held {
  const reflect::Type* type = nullptr;
  void* ptr = nullptr;
};

// Follows pointers of any depth. A nil on the way gives an empty Held, whose null type equals no
// record type in TextOf. The pointer must be read with its own type's ops before `type` moves on
// to the element.
Held Unwrap(const reflect::Type* type, void* ptr) {
  while (type != nullptr && type->kind == Kind::kPtr) {
    if (type->ops.is_nil(ptr)) return {};
    ptr = type->ops.deref(ptr);
    type = type->elem;
  }
  return {type, ptr};
}

Held HeldBy(const reflect::Interface& holder) {
  return holder.IsNil() ? Held{} : Held{holder.type(), holder.value()};
}

// A lone "*" is taken before the pattern code because there a star stops at "/": "*" matches "x/y"
// here, while "a*" does not match "a/b".
bool MatchText(const std::string& match, const std::string& text) {
  return match == "*" || MatchPattern(match, text);
}

// The property's value as text, for a match text against a value of another type; none when
// the value has no text form.
std::optional<std::string> TextOf(const reflect::Type* type, void* ptr) {
  // The type's own text form wins over the forms below, and an error from it means no text rather
  // than an empty one.
  if (type->ops.marshal_text != nullptr) {
    auto [text, err] = type->ops.marshal_text(ptr);
    if (err) return std::nullopt;
    return text;
  }
  Held record = Unwrap(type, ptr);
  if (record.type == reflect::TypeOf<types::ManagedObjectReference>()) {
    return static_cast<const types::ManagedObjectReference*>(record.ptr)->String();
  }
  if (record.type == reflect::TypeOf<types::CustomFieldStringValue>()) {
    const auto* v = static_cast<const types::CustomFieldStringValue*>(record.ptr);
    return fmt::format("{}:{}", v->Key, v->Value);
  }
  // Named string types such as enumerations end here. The kind is read from `type`, not from the
  // unwrapped record, so a pointer does not count as a string.
  if (type->kind == Kind::kString) return *type->ops.text(ptr);
  return std::nullopt;
}

// A match text read as a value of the property's scalar type, compared with the property.
std::optional<bool> MatchConverted(const std::string& match, const reflect::Type* type, void* ptr) {
  // Only the parsed value is compared, not the parse error, so "many" reads as 0 and equals an
  // int64 0. An empty optional means the kind is not converted here, which differs from a
  // comparison that came out false.
  switch (type->kind) {
    case Kind::kBool:
      return base::gofmt::ParseBool(match).value == type->ops.get_bool(ptr);
    case Kind::kInt16:
    case Kind::kInt32:
    case Kind::kInt64:
      // The property's bit width bounds the parse: "99999999999" against an int32 reads as
      // 2147483647.
      return base::gofmt::ParseInt(match, 10, type->Bits()).value == type->ops.get_int(ptr);
    case Kind::kFloat32: {
      // Both sides are narrowed to float, since 0.1f widened to double would differ from the
      // double 0.1.
      auto parsed = static_cast<float>(base::gofmt::ParseFloat(match, 32).value);
      return parsed == static_cast<float>(type->ops.get_float(ptr));
    }
    case Kind::kFloat64:
      return base::gofmt::ParseFloat(match, 64).value == type->ops.get_float(ptr);
    default:
      return std::nullopt;
  }
}

bool MatchValue(const Held& match, const Held& prop) {
  if (prop.type == nullptr || match.type == nullptr) return false;
  // Equality comes before any pattern, so the text "a[" matches itself although it is malformed as
  // a pattern.
  if (match.type == prop.type && reflect::DeepEqual(prop.type, match.ptr, prop.ptr)) return true;

  if (prop.type->kind == Kind::kStruct && prop.type->name.starts_with("ArrayOf") &&
      !prop.type->fields.empty()) {
    const reflect::Field& list = prop.type->fields.front();
    if (list.type->kind != Kind::kSlice) return false;
    void* elements = list.get(prop.ptr);
    const reflect::Type* elem = list.type->elem;
    for (std::size_t i = 0, n = list.type->ops.len(elements); i < n; ++i) {
      void* e = list.type->ops.index(elements, i);
      // An interface element is opened to the value it holds, so that the type comparisons see the
      // concrete type. An empty one has a null type and matches nothing.
      Held element = elem->kind == Kind::kInterface
                         ? HeldBy(*static_cast<const reflect::Interface*>(e))
                         : Held{elem, e};
      if (MatchValue(match, element)) return true;
    }
    // An empty list ends here too, so even "*" does not match it.
    return false;
  }

  const auto* match_text = match.type == reflect::TypeOf<std::string>()
                               ? static_cast<const std::string*>(match.ptr)
                               : nullptr;
  if (match.type != prop.type) {
    if (match_text == nullptr) return false;
    // Whether the optional is set decides, not the bool in it: a scalar's answer is final and its
    // text is not tried.
    if (std::optional<bool> converted = MatchConverted(*match_text, prop.type, prop.ptr)) {
      return *converted;
    }
    std::optional<std::string> text = TextOf(prop.type, prop.ptr);
    return text && MatchText(*match_text, *text);
  }
  if (match_text != nullptr) {
    return MatchText(*match_text, *static_cast<const std::string*>(prop.ptr));
  }
  return false;
}

}  // namespace

std::vector<std::string> Filter::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& [path, value] : entries_) keys.push_back(path);
  return keys;
}

bool Filter::MatchProperty(const types::DynamicProperty& prop) const {
  if (prop.Val.IsNil()) return false;
  // The path is looked up whole, so an entry for a parent path does not cover a nested one.
  auto it = entries_.find(prop.Name);
  if (it == entries_.end()) return false;
  return MatchValue(HeldBy(it->second), HeldBy(prop.Val));
}

bool Filter::MatchPropertyList(const std::vector<types::DynamicProperty>& props) const {
  for (const types::DynamicProperty& p : props) {
    if (!MatchProperty(p)) return false;
  }
  // With two entries, a list of one matching property fails as 1 != 2. An empty filter accepts
  // only an empty list.
  return props.size() == entries_.size();
}

std::vector<types::ManagedObjectReference> Filter::MatchObjectContent(
    const std::vector<types::ObjectContent>& objects) const {
  std::vector<types::ManagedObjectReference> refs;
  for (const types::ObjectContent& o : objects) {
    if (MatchPropertyList(o.PropSet)) refs.push_back(o.Obj);
  }
  return refs;
}

}  // namespace peldor::torvane::property
