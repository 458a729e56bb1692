/*
 * Builds dwix values and execution contexts from parsed JSON. Value reading runs through Reader, a
 * small recursive walker made for one call from the decoder's two settings: Read picks a step by
 * JSON kind, and the steps for lists, optionals and named values call Read again one level deeper.
 * Errors travel back out through those same steps, which put their own place in front of the path
 * of an out-of-range number. Contexts are read by separate functions that keep no tree depth and
 * fill in empty contexts where the request has none.
 */
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"

#include "base/gofmt/strconv.h"
#include "base/json/base64.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

using base::json::Value;
using data::DataValuePtr;
using ValueResult = base::Result<DataValuePtr>;

ValueResult Fail(std::string text) { return {nullptr, base::Error::New(std::move(text))}; }

// A JSON pointer's token for a member name or an index.
std::string pointerToken(std::string_view name) {
  // "~" and "/" are the two characters a JSON pointer escapes. Going character by character keeps
  // a written "~1" from being escaped again: "a/b~c" gives "/a~1b~0c".
  std::string out = "/";
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Reads one value tree; `depth` counts the values around the one being read, so a tree made in
// code is bounded as parsed text is.
class Reader {
 public:
  // Copies both settings, so the reader does not need the decoder after this.
  explicit Reader(const JsonRpcDecoder& d) : maxDepth_(d.MaxDepth()), beyond_(d.Beyond()) {}

  ValueResult Read(const Value& v, size_t depth) const {
    // The outermost value has depth 0, so a bound of 1 reads [1] but fails on [[1]], whose number
    // is at depth 2. The tag and name objects around a value add no level of their own.
    if (depth > maxDepth_) {
      return Fail("dwix value nested more than " + base::gofmt::FormatUint(maxDepth_) +
                  " levels deep");
    }
    switch (v.kind()) {
      case Value::Kind::kNull:
        return {nullptr, {}};
      case Value::Kind::kBool:
        return {data::NewBooleanValue(v.AsBool()), {}};
      case Value::Kind::kNumber:
        return Number(v.text(), beyond_);
      case Value::Kind::kString:
        return {data::NewStringValue(v.text()), {}};
      case Value::Kind::kArray:
        return List(v, depth);
      case Value::Kind::kObject:
        return Tagged(v, depth);
    }
    return {nullptr, {}};
  }

  ValueResult List(const Value& v, size_t depth) const {
    if (!v.IsArray()) return Fail("dwix LIST value must be a JSON array");
    auto list = data::NewListValue();
    list->List().reserve(v.items().size());
    for (const Value& item : v.items()) {
      auto [element, err] = Read(item, depth + 1);
      // The list's size is the index of the failed element, because the elements before it were
      // all added, those without a value as null pointers.
      if (err) return {nullptr, AtPath(err, "/" + std::to_string(list->List().size()))};
      list->Add(std::move(element));
    }
    return {list, {}};
  }

  // STRUCTURE and ERROR: {name: {fields}}; an empty wrapper gives an empty name and no fields.
  template <class T>
  ValueResult Named(const Value& wrapper, size_t depth, std::string_view kind) const {
    if (!wrapper.IsObject())
      return Fail("dwix " + std::string(kind) + " value must be a JSON object");
    // Must come before front(), which needs at least one member.
    if (wrapper.members().empty()) return {std::make_shared<T>(""), {}};
    // Only the first member counts; further names in the wrapper are passed over.
    const auto& [name, fields] = wrapper.members().front();
    if (!fields.IsObject()) {
      return Fail("dwix " + std::string(kind) + " fields of " + name + " must be a JSON object");
    }
    data::FieldMap fieldMap;
    for (const auto& [field, member] : fields.members()) {
      auto [value, err] = Read(member, depth + 1);
      if (err) {
        // Built from the outside in as the calls return. For {"STRUCTURE":{"s":{"a":[1,1e400]}}}
        // the number starts with an empty path, List makes it "/1", and this step makes it
        // "/STRUCTURE/s/a/1".
        return {nullptr,
                AtPath(err, "/" + std::string(kind) + pointerToken(name) + pointerToken(field))};
      }
      // If a field name comes twice, the later value replaces the earlier one.
      fieldMap.insert_or_assign(field, std::move(value));
    }
    return {std::make_shared<T>(name, std::move(fieldMap)), {}};
  }

  ValueResult Optional(const Value& v, size_t depth) const {
    // A null inside reads as a null pointer without an error, and the optional is then made around
    // that.
    auto [held, err] = Read(v, depth + 1);
    if (err) return {nullptr, AtPath(err, "/OPTIONAL")};
    return {data::NewOptionalValue(std::move(held)), {}};
  }

 private:
  // INTEGER for a signed 64-bit integer text, else DOUBLE when it reads as a finite double.
  static ValueResult Number(const std::string& text, NumbersBeyondDouble beyond) {
    // A fraction or an exponent is never an integer: only the other texts are tried as one.
    if (text.find_first_of(".eE") == std::string::npos) {
      auto [i, err] = base::gofmt::ParseInt(text, 10, 64);
      if (!err) return {data::NewIntegerValue(i), {}};
    }
    auto [d, err] = base::json::ParseFloatText(text);
    if (!err) return {data::NewDoubleValue(d), {}};
    if (beyond == NumbersBeyondDouble::kNoValue) return {nullptr, {}};
    return {nullptr, NumberOutOfRangeError({text, ""})};
  }

  ValueResult Tagged(const Value& object, size_t depth) const {
    // Members are tried in their own order, not in the order of the tests: with both "BINARY" and
    // "SECRET" present, the one that comes first is read. `depth` is passed on unchanged because
    // the tagged object and its content are one value.
    for (const auto& [tag, member] : object.members()) {
      if (tag == "STRUCTURE") return Named<data::StructValue>(member, depth, "STRUCTURE");
      if (tag == "ERROR") return Named<data::ErrorValue>(member, depth, "ERROR");
      if (tag == "OPTIONAL") return Optional(member, depth);
      if (tag == "SECRET") return DeSerializeSecretValue(member);
      if (tag == "BINARY") return DeSerializeBinaryValue(member);
    }
    return {nullptr, {}};
  }

  size_t maxDepth_;
  NumbersBeyondDouble beyond_;
};

}  // namespace

base::Error NumberOutOfRangeError(numberOutOfRange n) {
  // The message is finished before `n` is moved into the payload, since it reads both fields.
  std::string text = "number " + n.text + (n.path.empty() ? " at the value" : " at " + n.path) +
                     " is out of the range of a DOUBLE";
  return base::Error::WithPayload(std::move(text), std::move(n));
}

// Only failures take this road, so reading costs nothing for it.
base::Error AtPath(const base::Error& err, std::string_view place) {
  // The message holds the path, so a longer path needs a new error and not just a changed payload.
  // The payload is copied because `err` is const.
  if (const numberOutOfRange* n = err.As<numberOutOfRange>()) {
    numberOutOfRange outer = *n;
    outer.path = std::string(place) + outer.path;
    return NumberOutOfRangeError(std::move(outer));
  }
  return err;
}

base::Result<core::MethodResult> JsonRpcDecoder::DeserializeMethodResult(
    const base::json::Value& methodResultInput) const {
  // The base works with this decoder through the MethodResultDeserializer interface, so it must
  // not outlive the call.
  return data::serializers::MethodResultDeserializerBase(this).DeserializeMethodResult(
      methodResultInput);
}

ValueResult JsonRpcDecoder::GetDataValue(const base::json::Value& value) const {
  return Reader(*this).Read(value, 0);
}

ValueResult JsonRpcDecoder::DecodeDataValue(std::string_view text) const {
  // The same bound limits the parse here and the walk over the values in GetDataValue.
  auto [object, err] = DeSerializeJson(text, maxDepth_);
  if (err) return {nullptr, err};
  return GetDataValue(object);
}

base::Error JsonRpcDecoder::Decode(std::string_view, data::DataValuePtr&) const {
  return base::Error::New("JsonRpcDecoder does not support decoding into a target");
}

ValueResult DeSerializeStructValue(const JsonRpcDecoder& d, const base::json::Value& value) {
  // `value` is what stands under the tag, not the tagged object itself. Depth starts at 0 again,
  // and an error path still begins with "/STRUCTURE".
  return Reader(d).Named<data::StructValue>(value, 0, "STRUCTURE");
}

ValueResult DeSerializeErrorValue(const JsonRpcDecoder& d, const base::json::Value& value) {
  return Reader(d).Named<data::ErrorValue>(value, 0, "ERROR");
}

ValueResult DeSerializeListValue(const JsonRpcDecoder& d, const base::json::Value& value) {
  return Reader(d).List(value, 0);
}

ValueResult DeSerializeOptionalValue(const JsonRpcDecoder& d, const base::json::Value& value) {
  return Reader(d).Optional(value, 0);
}

ValueResult DeSerializeBinaryValue(const base::json::Value& value) {
  if (!value.IsString()) return Fail("dwix BINARY value must be a JSON string");
  auto [bytes, err] = base::json::DecodeBase64(value.text());
  if (err) return {nullptr, err};
  return {data::NewBlobValue(std::move(bytes)), {}};
}

ValueResult DeSerializeSecretValue(const base::json::Value& value) {
  if (!value.IsString()) return Fail("dwix SECRET value must be a JSON string");
  return {data::NewSecretValue(value.text()), {}};
}

base::Result<core::ExecutionContextPtr> DeSerializeExecutionContext(const base::json::Value& ctx) {
  // Each context is made once: read from the request, or empty when the request has none.
  std::shared_ptr<core::ApplicationContext> app;
  std::shared_ptr<core::SecurityContextImpl> security;
  // Any other kind skips both lookups, so it also skips the log line about a missing security
  // context.
  if (ctx.IsObject()) {
    if (const Value* appCtx = ctx.Find("appCtx")) {
      auto [read, err] = DeSerializeApplicationContext(*appCtx);
      if (err) return {nullptr, err};
      app = std::move(read);
    }
    if (const Value* securityCtx = ctx.Find("securityCtx")) {
      // Unlike "appCtx", a null is refused here: a request without a security context must leave
      // the member out.
      if (!securityCtx->IsObject()) {
        return {nullptr, base::Error::New("securityCtx must be a JSON object, not " +
                                          std::string(base::json::KindWord(securityCtx->kind())))};
      }
      security = DeSerializeSecurityContext(*securityCtx);
    } else {
      log::Debug("SecurityContext not passed in the request. Creating an empty security context");
    }
  }
  // Reached with null when the member is absent or `ctx` is no object, so the context built below
  // has both parts set.
  if (app == nullptr) app = core::NewApplicationContext();
  if (security == nullptr) security = core::NewSecurityContextImpl();
  return {std::make_shared<core::ExecutionContext>(std::move(app), std::move(security),
                                                   core::NewRuntimeData({}, {}),
                                                   base::Context::Background()),
          {}};
}

base::Result<std::shared_ptr<core::ApplicationContext>> DeSerializeApplicationContext(
    const base::json::Value& appCtx) {
  if (appCtx.IsNull()) return {core::NewApplicationContext(), {}};
  if (!appCtx.IsObject()) {
    return {nullptr, base::Error::New("appCtx must be a JSON object, not " +
                                      std::string(base::json::KindWord(appCtx.kind())))};
  }
  core::WireData entries;
  for (const auto& [key, member] : appCtx.members()) {
    // A non-string member stays as a name without text, so a lookup can tell it from a name that
    // was never sent: {"b":3} has "b", but no text for it.
    entries.insert_or_assign(
        key, member.IsString() ? std::optional<std::string>(member.text()) : std::nullopt);
  }
  return {core::NewApplicationContext(std::move(entries)), {}};
}

std::shared_ptr<core::SecurityContextImpl> DeSerializeSecurityContext(
    const base::json::Value& object) {
  // The caller must have checked that `object` is a JSON object, as DeSerializeExecutionContext
  // does; this function has no way to report an error.
  core::SecurityContextMap properties;
  for (const auto& [key, member] : object.members()) {
    properties.insert_or_assign(key, core::WireProperty(member));
  }
  auto security = core::NewSecurityContextImpl();
  security->SetContextMap(std::move(properties));
  return security;
}

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
