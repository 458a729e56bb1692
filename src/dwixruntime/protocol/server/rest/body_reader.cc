/*
 * Turns the body of an HTTP request, JSON or a URL-encoded form, into typed input fields.
 * ParseBodyParams takes the body as the value of one parameter, which may be nested, while
 * ParseBodyFieldParams spreads the body's members over several fields. Both read the body into a
 * Content, then let BodyConverter walk it alongside the declared binding types. Failure travels in
 * the Errors argument: it has to be empty on the way in, and once it is filled the walk stops and
 * the returned value is null.
 */
#include "dwixruntime/protocol/server/rest/body_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "dwixruntime/protocol/server/rest/nested_param.h"
#include "dwixruntime/protocol/server/rest/text_values.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using base::json::Value;
using bindings::BindingTypePtr;

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kForm = "application/x-www-form-urlencoded";

// The body as plain JSON-like content, and whether it came from a form.
struct Content {
  Value value;
  bool form = false;
};

// The declared body length; none when the request does not declare it.
std::optional<long long> ContentLength(const base::http::Request& request) {
  if (!request.header.Has("Content-Length")) return std::nullopt;
  auto [n, err] = ReadJsonInt(request.header.Get("Content-Length"));
  if (err) return std::nullopt;
  return n;
}

// A missing or unreadable length gives none, which does not equal 0, so only a declared length of
// 0 counts as empty.
bool DeclaredEmpty(const base::http::Request& request) { return ContentLength(request) == 0; }

bool IsOptional(const BindingTypePtr& b) {
  return bindings::BindingAs<bindings::OptionalType>(b) != nullptr;
}

base::Result<Value> getContentAppFormURLEncoded(const base::http::Request& request,
                                                Errors& errors) {
  // Failures go out through errors while the Result's own error stays empty, so the caller has to
  // test errors.
  QueryValues pairs;
  base::Error err;
  // The body is read for these methods only; the query is read whatever the method, into the same
  // pairs.
  if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    err = ParseForm(request.body, pairs);
  }
  if (!err) err = ParseForm(request.query, pairs);
  if (err) {
    errors = BodyParseError(err.Text());
    return {};
  }
  Value object = Value::Object();
  for (auto& [name, values] : pairs) {
    if (name.empty()) {
      errors = BodyParseError("Form URL encoded body contained key-value pair with no key.");
      return {};
    }
    // A name with one value becomes a string, a repeated one an array of strings: a=1&b=2&b=3
    // gives {"a":"1","b":["2","3"]}. An absent value becomes an empty string.
    if (values.size() == 1) {
      object.Set(name, Value::String(values.front().value_or("")));
    } else {
      Value list = Value::Array();
      for (auto& v : values) list.Push(Value::String(v.value_or("")));
      object.Set(name, std::move(list));
    }
  }
  return {std::move(object), {}};
}

std::optional<Content> getContentAsPerContentType(const base::http::Request& request,
                                                  const BodyReaderOptions& options,
                                                  Errors& errors) {
  // Compared whole, so a type with parameters, such as application/json; charset=utf-8, matches
  // neither branch and is refused as unsupported.
  const std::string contentType = request.header.Get("Content-Type");
  if (contentType == kJson) {
    // getBodyContent and jdecoderBody: one parse, numbers kept as their text.
    auto [value, err] =
        base::json::Parse(request.body, base::json::ParseOptions{.max_depth = options.maxDepth});
    if (err) {
      errors = InvalidJsonContent(err.Text());
      return std::nullopt;
    }
    return Content{std::move(value), false};
  }
  if (contentType == kForm) {
    auto [value, err] = getContentAppFormURLEncoded(request, errors);
    if (!errors.empty()) return std::nullopt;
    return Content{std::move(value), true};
  }
  errors = UnsupportedMediaType();
  return std::nullopt;
}

// The name of the content's kind in messages.
std::string TypeName(const Value& v) {
  // Null, arrays and objects get no name here; Unexpected supplies "null" itself.
  if (v.IsString()) return "string";
  if (v.IsNumber()) return "Number";
  if (v.IsBool()) return "bool";
  return "";
}

// Walks content and binding type together, recursing through Convert. The form flag loosens the
// scalar rules, because a form carries its values as text: "42" fills an integer from a form but
// is refused from JSON.
class BodyConverter {
 public:
  BodyConverter(bool form, size_t maxDepth) : form_(form), maxDepth_(maxDepth) {}

  data::DataValuePtr Convert(const Value& content, const BindingTypePtr& binding, Errors& errors,
                             size_t depth = 0) const {
    // The outermost value has depth 0, so maxDepth_ itself is still allowed. Optional and
    // reference bindings also use up a level although the content gets no deeper: with a limit of
    // 2, a list of optional integers just fits, at depths 0, 1 and 2. This also stops a chain of
    // references that never reaches a concrete type.
    if (depth > maxDepth_) {
      errors =
          InvalidValue("request body nested more than " + std::to_string(maxDepth_) + " levels");
      return nullptr;
    }
    using namespace bindings;
    // Kinds are told apart by address, so each kind must be one shared object. A null binding
    // leaves kind null, which matches none of them.
    const BindingKind* kind = binding ? &binding->Kind() : nullptr;
    if (kind == &IntegerBindingType) return Integer(content, errors);
    if (kind == &DoubleBindingType) return Double(content, errors);
    if (kind == &BooleanBindingType) return Boolean(content, errors);
    if (kind == &SecretBindingType) {
      if (content.IsString()) return data::NewSecretValue(content.text());
      return Unexpected("SECRET", content, errors);
    }
    if (kind == &BlobBindingType) {
      if (!content.IsString()) return Unexpected("BLOB", content, errors);
      auto [bytes, err] = DecodeStdBase64(content.text());
      if (err) {
        errors = {err};
        return nullptr;
      }
      return data::NewBlobValue(std::move(bytes));
    }
    if (auto optional = BindingAs<OptionalType>(binding)) {
      // Null has to be caught before the recursion, since the element type would otherwise judge
      // it and could refuse it.
      if (content.IsNull()) return data::NewOptionalValue();
      data::DataValuePtr v = Convert(content, optional->ElementType(), errors, depth + 1);
      return errors.empty() ? data::NewOptionalValue(std::move(v)) : nullptr;
    }
    if (auto list = BindingAs<ListType>(binding)) {
      return List(content, list->ElementType(), false, errors, depth);
    }
    if (auto set = BindingAs<SetType>(binding)) {
      return List(content, set->ElementType(), true, errors, depth);
    }
    if (auto map = BindingAs<MapType>(binding)) return Map(content, *map, errors, depth);
    if (auto reference = BindingAs<ReferenceType>(binding)) {
      return Convert(content, reference->Resolve(), errors, depth + 1);
    }
    if (auto structure = BindingAs<StructType>(binding)) {
      return Structure(content, *structure, errors, depth);
    }
    // Null is refused here for opaque bindings only; for other bindings that get this far, the
    // decoder decides what null becomes.
    if (kind == &OpaqueBindingType && content.IsNull()) {
      errors = InvalidValue("Invalid value was provided");
      return nullptr;
    }
    return Plain(content, errors);
  }

 private:
  static data::DataValuePtr Plain(const Value& content, Errors& errors) {
    auto [v, err] = data::serializers::cleanjson::JsonToDataValueDecoder().Decode(content);
    if (err) errors = {err};
    return err ? nullptr : v;
  }

  static data::DataValuePtr Unexpected(std::string required, const Value& content, Errors& errors) {
    errors = BodyUnexpected(std::move(required), content.IsNull() ? "null" : TypeName(content));
    return nullptr;
  }

  data::DataValuePtr Integer(const Value& content, Errors& errors) const {
    // Form text is parsed here because the plain decoder would see only a string. An array, which
    // is what a repeated form key becomes, goes to the decoder as it is.
    if (form_ && content.IsString()) {
      auto [i, err] = ReadJsonInt(content.text());
      if (err) {
        errors = InvalidType("INTEGER", "Int", err.Text());
        return nullptr;
      }
      return data::NewIntegerValue(i);
    }
    if (content.IsNumber() || (form_ && content.IsArray())) return Plain(content, errors);
    return Unexpected("INTEGER", content, errors);
  }

  data::DataValuePtr Double(const Value& content, Errors& errors) const {
    if (form_ && content.IsString()) {
      auto [d, err] = ReadJsonFloat(content.text());
      if (err) return Unexpected("FLOAT", content, errors);
      return data::NewDoubleValue(d);
    }
    if (content.IsNumber() || (form_ && content.IsArray())) return Plain(content, errors);
    return Unexpected("FLOAT", content, errors);
  }

  data::DataValuePtr Boolean(const Value& content, Errors& errors) const {
    if (form_ && content.IsString()) {
      std::string text = content.text();
      // Form booleans are read in any letter case: "TRUE" becomes "true" before parsing. The
      // unsigned char parameter matters, as tolower is undefined for negative values other than
      // EOF.
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      auto [b, err] = ReadJsonBool(text);
      if (err) {
        errors = InvalidType("BOOLEAN", "Bool", err.Text());
        return nullptr;
      }
      return data::NewBooleanValue(b);
    }
    if (content.IsBool() || (form_ && content.IsArray())) return Plain(content, errors);
    return Unexpected("BOOLEAN", content, errors);
  }

  // The default text form of an element, for the test of repeated set members.
  static std::string ElementText(const Value& v) {
    // Strings are taken without quotes, so the string "1" and the number 1 have the same text and
    // count as a repeat within a set.
    return v.IsString() ? v.text() : base::json::Write(v);
  }

  data::DataValuePtr List(const Value& content, const BindingTypePtr& element, bool set,
                          Errors& errors, size_t depth) const {
    if (!content.IsArray()) return Unexpected(set ? "SET" : "LIST", content, errors);
    auto list = data::NewListValue();
    std::set<std::string> seen;
    for (const Value& item : content.items()) {
      // Tested on the raw content before conversion, so a repeat is reported even when the second
      // element would not convert. Lists skip the test and keep repeats.
      if (set && !seen.insert(ElementText(item)).second) {
        errors = InvalidArgument("Invalid SET value passed");
        return nullptr;
      }
      data::DataValuePtr v = Convert(item, element, errors, depth + 1);
      if (!errors.empty()) return nullptr;
      list->List().push_back(std::move(v));
    }
    return list;
  }

  data::DataValuePtr Map(const Value& content, const bindings::MapType& map, Errors& errors,
                         size_t depth) const {
    if (!content.IsObject()) {
      errors = InvalidValue("Invalid MAP key/value was provided");
      return nullptr;
    }
    auto structure = data::NewStructValue("");
    for (const auto& [key, member] : content.members()) {
      // A null member passes only when the value type is directly optional; an optional behind a
      // reference is not looked for.
      if (member.IsNull() && !IsOptional(map.ValueType)) {
        errors = InvalidValue("Invalid Map value was provided");
        return nullptr;
      }
      data::DataValuePtr v = Convert(member, map.ValueType, errors, depth + 1);
      if (!errors.empty()) return nullptr;
      structure->SetField(key, std::move(v));
    }
    return structure;
  }

  data::DataValuePtr Structure(const Value& content, const bindings::StructType& s, Errors& errors,
                               size_t depth) const {
    if (!content.IsObject()) return Unexpected("STRUCTURE", content, errors);
    auto structure = data::NewStructValue(s.Name());
    // The declared fields drive the loop, so undeclared members are ignored and absent ones are
    // left unset without an error, whether or not they are optional. Checking for required fields
    // is not done here.
    for (const auto& [name, binding] : s.Fields()) {
      const Value* member = content.Find(name);
      if (member == nullptr) continue;
      data::DataValuePtr v = Convert(*member, binding, errors, depth + 1);
      if (!errors.empty()) return nullptr;
      structure->SetField(name, std::move(v));
    }
    return structure;
  }

  bool form_;
  size_t maxDepth_;
};

data::DataValuePtr convertRequestBodyToDataValue(const base::http::Request& request,
                                                 std::string_view name,
                                                 const BindingTypePtr& binding,
                                                 const BodyReaderOptions& options, Errors& errors) {
  // Comes before the content type is examined, so an empty optional body needs no Content-Type. A
  // body that is not optional goes on to the parser even when declared empty.
  if (DeclaredEmpty(request) && IsOptional(binding)) return data::NewOptionalValue();
  std::optional<Content> content = getContentAsPerContentType(request, options, errors);
  if (!content) return nullptr;
  const Value* body = &content->value;
  // Both {"acq_spec": {...}} and the bare {...} fill "acq_spec"; the member wins.
  if (bindings::BindingAs<bindings::ReferenceType>(binding) != nullptr && body->IsObject()) {
    // The whole name is looked up, not its path segments. The pointer leads into content, which
    // therefore has to stay alive until Convert returns.
    if (const Value* member = body->Find(name)) body = member;
  }
  return BodyConverter(content->form, options.maxDepth).Convert(*body, binding, errors);
}

BindingTypePtr Lookup(const BindingMap& m, std::string_view name) {
  // An unknown name gives a null binding, not an error.
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

}  // namespace

// Tells whether a binding on the path is optional, starting with the given one. The front segment
// names a field of that binding, and each step moves one field down, seeing through a reference to
// its structure.
bool resolveToCheckIfOptional(const BindingTypePtr& binding,
                              std::span<const std::string> segments) {
  if (IsOptional(binding)) return true;
  std::shared_ptr<const bindings::StructType> s;
  if (auto reference = bindings::BindingAs<bindings::ReferenceType>(binding)) {
    s = bindings::BindingAs<bindings::StructType>(reference->Resolve());
  } else {
    s = bindings::BindingAs<bindings::StructType>(binding);
  }
  // With one segment left the walk stops, so the last field's own type is not examined. For a path
  // a, b, c, ParseBodyParams passes the type of a with {b, c}: a and b are tested, c is not.
  if (s == nullptr || segments.size() < 2) return false;
  return resolveToCheckIfOptional(s->Field(segments.front()), segments.subspan(1));
}

Errors ParseBodyParams(const base::http::Request& request, std::string_view name,
                       data::StructValue& input, const OperationRestMetadata& mapping,
                       const BodyReaderOptions& options) {
  const BindingTypePtr binding = Lookup(mapping.ParamsTypeMap(), name);
  const std::vector<std::string> segments = SplitPath(name);
  Errors errors;
  if (segments.size() == 1) {
    data::DataValuePtr value =
        convertRequestBodyToDataValue(request, name, binding, options, errors);
    // The input is changed only on success; after an error it is as the caller left it.
    if (errors.empty()) input.SetField(std::string(name), std::move(value));
    return errors;
  }
  const BindingTypePtr first = Lookup(mapping.Fields(), segments.front());
  // An empty body under an optional parent leaves the input untouched, so the parent is not
  // created just to hold nothing. If only the last field is optional,
  // convertRequestBodyToDataValue handles it with an empty optional value.
  if (DeclaredEmpty(request) && resolveToCheckIfOptional(first, std::span(segments).subspan(1))) {
    return {};
  }
  data::DataValuePtr value = convertRequestBodyToDataValue(request, name, binding, options, errors);
  if (errors.empty()) ConvertToDataValueIfNested(input, segments, value, first);
  return errors;
}

Errors ParseBodyFieldParams(const base::http::Request& request, data::StructValue& input,
                            const OperationRestMetadata& mapping,
                            const BodyReaderOptions& options) {
  // Without mapped body fields the body is not read at all, so its content type and syntax go
  // unchecked.
  if (mapping.BodyFieldsMap().empty() || DeclaredEmpty(request)) return {};
  Errors errors;
  std::optional<Content> content = getContentAsPerContentType(request, options, errors);
  if (!content) return errors;
  if (content->value.IsNull()) {
    // A JSON null stands for a body with no fields, accepted only if each field of the operation
    // is optional, including those that do not come from the body. With no fields at all, all_of
    // is true.
    const bool allOptional =
        std::all_of(mapping.Fields().begin(), mapping.Fields().end(),
                    [](const auto& field) { return IsOptional(field.second); });
    return allOptional ? Errors{} : BodyFieldParseInvalid();
  }
  if (!content->value.IsObject()) return BodyFieldParseInvalid();
  const BodyConverter converter(content->form, options.maxDepth);
  for (const auto& [member, value] : content->value.members()) {
    auto field = mapping.BodyFieldsMap().find(member);
    if (field == mapping.BodyFieldsMap().end()) {
      // An unknown member is tolerated when null, as it carries no value; otherwise it ends the
      // parse.
      if (value.IsNull()) continue;
      return UnsupportedProperty(member);
    }
    data::DataValuePtr v =
        converter.Convert(value, Lookup(mapping.Fields(), field->second), errors);
    if (!errors.empty()) return errors;
    // Fields are stored as they convert, so when a later member fails the input already holds the
    // earlier ones; a caller must not use it after an error.
    input.SetField(field->second, std::move(v));
  }
  return {};
}

}  // namespace peldor::dwixruntime::protocol::server::rest
