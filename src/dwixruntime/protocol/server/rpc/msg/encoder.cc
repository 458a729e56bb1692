/*
 * Writes dwix values, contexts and JSON-RPC messages as JSON text, appending to one string. The
 * dispatcher overloads are the entry points: they wrap their argument in a serializer and marshal
 * it. Container serializers send what they hold through AppendNested, which checks the depth,
 * picks the serializer by the value's kind and carries the redaction flag down. Fixed members are
 * written by hand in name order, so a new member has to go in at its sorted place. On an error the
 * string keeps the text appended so far, so a caller must drop it.
 */
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

#include <cmath>

#include "base/gofmt/strconv.h"
#include "base/json/base64.h"
#include "base/json/escape.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

using base::json::AppendQuoted;

base::Error TooDeep() {
  return base::Error::New("json: unsupported value: dwix value nested more than " +
                          base::gofmt::FormatUint(kDefaultMaxDepth) + " levels deep");
}

// Appends one nested value through its serializer; a value without one is written null.
base::Error AppendNested(std::string& out, const data::DataValuePtr& v, bool redact, size_t depth) {
  // Checked before anything is appended, so a value that contains itself ends in an error and not
  // in endless recursion.
  if (depth > kDefaultMaxDepth) return TooDeep();
  const CustomSerializer serializer = getCustomSerializer(v, redact);
  return std::visit(
      [&](const auto& s) -> base::Error {
        // The empty alternative stands for a null pointer as well as for a kind that
        // getCustomSerializer does not know. Both are logged and written as null, and the write
        // goes on.
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
          log::Infof("could not find serializer for %s", v == nullptr ? "<nil>" : v->Token().name);
          out += "null";
          return {};
        } else {
          return s.AppendJSON(out, depth);
        }
      },
      serializer);
}

// {"<tag>":{"<name>":{fields}}} for STRUCTURE and ERROR.
base::Error AppendNamed(std::string& out, std::string_view tag, const data::StructBase& value,
                        bool redact, size_t depth) {
  // The three braces opened here, around the tag, the name and the fields, are closed together at
  // the end. A value without fields gives {"STRUCTURE":{"s":{}}}, which reads back with its name.
  out += "{\"";
  out += tag;
  out += "\":{";
  AppendQuoted(out, value.Name());
  out += ":{";
  bool first = true;
  for (const auto& [field, fieldValue] : value.Fields()) {
    if (!first) out += ',';
    first = false;
    AppendQuoted(out, field);
    out += ':';
    if (base::Error err = AppendNested(out, fieldValue, redact, depth + 1)) return err;
  }
  out += "}}}";
  return {};
}

// Reports through `err`, which stays as it was when nothing fails, so the caller must pass an
// empty one and test it afterwards.
void AppendInvokeParams(std::string& out, const InvokeParams& params, base::Error& err) {
  out += "{\"ctx\":";
  if (params.ctx == nullptr) {
    out += "null";
  } else if ((err = ExecutionContextSerializer(*params.ctx).AppendJSON(out, 1))) {
    return;
  }
  out += ",\"input\":";
  // Redaction is off for the input, so the service called receives secret values as their text.
  if ((err = AppendNested(out, params.input, false, 1))) return;
  out += ",\"operationId\":";
  AppendQuoted(out, params.operationId);
  out += ",\"serviceId\":";
  AppendQuoted(out, params.serviceId);
  out += '}';
}

template <class Serializer>
base::Result<std::string> Marshal(const Serializer& s) {
  return s.MarshalJSON();
}

const base::Error& CouldNotSerialize() {
  // Made once, on first use, and shared by the failing returns of dispatcher.
  static const base::Error err = base::Error::New("Could not Serialize");
  return err;
}

}  // namespace

base::Error VoidValueSerializer::AppendJSON(std::string& out, size_t) const {
  // null reads back as no value, so a void value does not return as one.
  out += "null";
  return {};
}

base::Error RedactedSecretValueSerializer::AppendJSON(std::string& out, size_t) const {
  out += "{\"SECRET\":\"";
  // Appended without escaping, so kRedacted must not hold characters that JSON requires to be
  // escaped.
  out += kRedacted;
  out += "\"}";
  return {};
}

base::Error StringValueSerializer::AppendJSON(std::string& out, size_t) const {
  AppendQuoted(out, value_.Value());
  return {};
}

base::Error IntegerValueSerializer::AppendJSON(std::string& out, size_t) const {
  out += base::gofmt::FormatInt(value_.Value());
  return {};
}

base::Error DoubleValueSerializer::AppendJSON(std::string& out, size_t) const {
  const double d = value_.Value();
  // JSON has no form for infinities or NaN, so they fail the whole write.
  if (!std::isfinite(d)) {
    return base::Error::New("json: unsupported value: " + base::gofmt::FormatFloat(d, 'g', -1, 64));
  }
  // The search for a point must start at this number: when 2 is written after "[1.5,", the earlier
  // point would otherwise count as its own.
  const size_t start = out.size();
  out += base::gofmt::FormatFloat(d, 'f', -1, 64);
  // Keeps the kind through a round trip: 2 is written "2.0", while a bare "2" would be read as an
  // INTEGER. The 'f' format has no exponent, so the suffix always follows plain digits.
  if (out.find('.', start) == std::string::npos) out += ".0";
  return {};
}

base::Error BooleanValueSerializer::AppendJSON(std::string& out, size_t) const {
  out += value_.Value() ? "true" : "false";
  return {};
}

base::Error BlobValueSerializer::AppendJSON(std::string& out, size_t) const {
  out += "{\"BINARY\":\"";
  // Base64 text has no characters that need escaping, so it goes straight between the quotes.
  base::json::AppendBase64(out, value_.Value().data(), value_.Value().size());
  out += "\"}";
  return {};
}

base::Error SecretValueSerializer::AppendJSON(std::string& out, size_t) const {
  out += "{\"SECRET\":";
  AppendQuoted(out, value_.Value());
  out += '}';
  return {};
}

base::Error StructValueSerializer::AppendJSON(std::string& out, size_t depth) const {
  return AppendNamed(out, "STRUCTURE", value_, redactSecretFields_, depth);
}

base::Error ErrorValueSerializer::AppendJSON(std::string& out, size_t depth) const {
  return AppendNamed(out, "ERROR", value_, redactSecretFields_, depth);
}

base::Error ListValueSerializer::AppendJSON(std::string& out, size_t depth) const {
  out += '[';
  bool first = true;
  for (const data::DataValuePtr& element : value_.List()) {
    if (!first) out += ',';
    first = false;
    // An element without a value still takes its place as null, so the later ones keep their
    // index.
    if (base::Error err = AppendNested(out, element, redactSecretFields_, depth + 1)) return err;
  }
  out += ']';
  return {};
}

base::Error OptionalValueSerializer::AppendJSON(std::string& out, size_t depth) const {
  out += "{\"OPTIONAL\":";
  // An unset optional is written here and does not go through AppendNested, which would log a
  // missing serializer.
  if (!value_.IsSet()) {
    out += "null";
  } else if (base::Error err = AppendNested(out, value_.Value(), redactSecretFields_, depth + 1)) {
    return err;
  }
  out += '}';
  return {};
}

base::Error MethodResultSerializer::AppendJSON(std::string& out, size_t depth) const {
  // An error hides the output: when both are set, only "error" is written.
  if (value_.Error() != nullptr) {
    out += "{\"error\":";
    if (base::Error err =
            ErrorValueSerializer(*value_.Error(), redactSecretFields_).AppendJSON(out, depth + 1)) {
      return err;
    }
  } else {
    out += "{\"output\":";
    // A result with neither error nor output gives {"output":null}.
    if (base::Error err = AppendNested(out, value_.Output(), redactSecretFields_, depth + 1)) {
      return err;
    }
  }
  out += '}';
  return {};
}

CustomSerializer getCustomSerializer(const data::DataValuePtr& value, bool redactSecretFields) {
  if (value == nullptr) return {};
  // Kinds are told apart by the address of their token, not by its name, so Token() must return
  // the very object that the data constant names. That match is what makes the casts below valid;
  // a new kind needs its own test here, or it is written as null.
  const data::ValueToken* token = &value->Token();
  const data::DataValue& v = *value;
  if (token == &data::StructValuePtr) {
    return StructValueSerializer(static_cast<const data::StructValue&>(v), redactSecretFields);
  }
  if (token == &data::StringValuePtr) {
    return StringValueSerializer(static_cast<const data::StringValue&>(v));
  }
  if (token == &data::IntegerValuePtr) {
    return IntegerValueSerializer(static_cast<const data::IntegerValue&>(v));
  }
  if (token == &data::DoubleValuePtr) {
    return DoubleValueSerializer(static_cast<const data::DoubleValue&>(v));
  }
  if (token == &data::ListValuePtr) {
    return ListValueSerializer(static_cast<const data::ListValue&>(v), redactSecretFields);
  }
  if (token == &data::OptionalValuePtr) {
    return OptionalValueSerializer(static_cast<const data::OptionalValue&>(v), redactSecretFields);
  }
  if (token == &data::ErrorValuePtr) {
    return ErrorValueSerializer(static_cast<const data::ErrorValue&>(v), redactSecretFields);
  }
  if (token == &data::BoolValuePtr) {
    return BooleanValueSerializer(static_cast<const data::BooleanValue&>(v));
  }
  if (token == &data::BlobValuePtr) {
    return BlobValueSerializer(static_cast<const data::BlobValue&>(v));
  }
  if (token == &data::SecretValuePtr) {
    // The flag takes effect here. Structures, errors, lists and optionals only carry it, so that a
    // secret at any depth below them reaches this choice.
    if (redactSecretFields) return RedactedSecretValueSerializer();
    return SecretValueSerializer(static_cast<const data::SecretValue&>(v));
  }
  if (token == &data::VoidValuePtr) return VoidValueSerializer();
  return {};
}

base::Error ExecutionContextSerializer::AppendJSON(std::string& out, size_t depth) const {
  out += "{\"appCtx\":";
  if (value_.ApplicationContext() == nullptr) {
    out += "null";
  } else if (base::Error err = ApplicationContextSerializer(*value_.ApplicationContext())
                                   .AppendJSON(out, depth + 1)) {
    return err;
  }
  // Left out, not written as null, because DeSerializeExecutionContext refuses a null
  // "securityCtx". A null "appCtx" is accepted there and gives an empty context.
  if (value_.SecurityContext() != nullptr) {
    out += ",\"securityCtx\":";
    if (base::Error err =
            SecurityContextSerializer(*value_.SecurityContext()).AppendJSON(out, depth + 1)) {
      return err;
    }
  }
  out += '}';
  return {};
}

base::Error ApplicationContextSerializer::AppendJSON(std::string& out, size_t) const {
  out += '{';
  bool first = true;
  for (const auto& [key, text] : value_.GetAllProperties()) {
    if (!first) out += ',';
    first = false;
    AppendQuoted(out, key);
    out += ':';
    // A name without text, such as one read from a number, is written as null.
    if (text) {
      AppendQuoted(out, *text);
    } else {
      out += "null";
    }
  }
  out += '}';
  return {};
}

base::Error SecurityContextSerializer::AppendJSON(std::string& out, size_t) const {
  return core::AppendSecurityProperties(out, value_.GetAllProperties());
}

base::Error JsonRpc20RequestSerializer::AppendJSON(std::string& out, size_t) const {
  out += '{';
  // In JSON-RPC a request without an id is a notification, so the member is left out; a null id
  // would not say the same.
  if (!value_.Notification()) {
    out += "\"id\":";
    AppendId(out, value_.Id());
    out += ',';
  }
  out += "\"jsonrpc\":";
  AppendQuoted(out, value_.Version());
  out += ",\"method\":";
  AppendQuoted(out, value_.Method());
  out += ",\"params\":";
  base::Error err;
  const auto& params = value_.ParamsValue();
  // Typed parameters come first, then parameters kept as decoded JSON; with neither, "params" is
  // still written, as null.
  if (const auto* invoke = std::get_if<InvokeParams>(&params)) {
    AppendInvokeParams(out, *invoke, err);
    if (err) return err;
  } else if (const base::json::Value* decoded = value_.Params()) {
    core::AppendWireValue(out, *decoded);
  } else {
    out += "null";
  }
  out += '}';
  return {};
}

base::Error JsonRpc20ResponseSerializer::AppendJSON(std::string& out, size_t depth) const {
  const auto& result = value_.ResultValue();
  const bool hasResult = !std::holds_alternative<std::monostate>(result);
  out += '{';
  bool nullId = false;
  // "error" is written before "id", so the code that decides about the id is already known when
  // the id is appended.
  if (!hasResult) {
    out += "\"error\":";
    if (const base::json::Value* error = value_.Error()) {
      core::AppendWireValue(out, *error);
      const base::json::Value* code = error->Find("code");
      if (code != nullptr && code->IsNumber()) {
        auto [n, err] = code->Int64();
        // For these two codes the response carries an empty id in place of its own, as JSON-RPC
        // asks when the request could not be read. A code that does not fit an integer leaves the
        // response's id in use.
        nullId = !err && (n == JSONRPC_PARSE_ERROR || n == JSONRPC_INVALID_REQUEST);
      }
    } else {
      out += "null";
    }
    out += ',';
  }
  out += "\"id\":";
  AppendId(out, nullId ? JsonRpcId{} : value_.Id());
  out += ",\"jsonrpc\":";
  AppendQuoted(out, value_.Version());
  if (hasResult) {
    out += ",\"result\":";
    if (const auto* methodResult = std::get_if<core::MethodResult>(&result)) {
      if (base::Error err =
              MethodResultSerializer(*methodResult, redactSecretFields_).AppendJSON(out, depth)) {
        return err;
      }
    } else {
      // std::get throws on any other alternative, so a new kind of result needs its own branch
      // before this one.
      core::AppendWireValue(out, std::get<base::json::Value>(result));
    }
  }
  out += '}';
  return {};
}

base::Error JsonRpcRequestErrorSerializer::AppendJSON(std::string& out, size_t) const {
  const JsonRpc20Error& error = value_.Error();
  out += "{\"error\":{\"code\":";
  out += base::gofmt::FormatInt(error.Code());
  if (const auto* text = std::get_if<std::string>(&error.Data())) {
    out += ",\"data\":";
    AppendQuoted(out, *text);
  } else if (const auto* raw = std::get_if<RawJson>(&error.Data())) {
    out += ",\"data\":";
    // Raw data goes in as it is, so it must already be valid JSON; plain text above is quoted
    // instead.
    out += raw->text;
  }
  out += ",\"message\":";
  AppendQuoted(out, error.Message());
  out += '}';
  // Without a request there is neither an "id" nor a "jsonrpc" member, only "error".
  if (const JsonRpc20Request* request = value_.Request()) {
    if (!request->Notification()) {
      out += ",\"id\":";
      AppendId(out, request->Id());
    }
    out += ",\"jsonrpc\":";
    AppendQuoted(out, request->Version());
  }
  out += '}';
  return {};
}

base::Result<std::string> dispatcher(const data::DataValuePtr& value, bool redactSecretFields) {
  // At the top level a null is an error, unlike a nested one, which is written as null.
  if (value == nullptr) return {"", CouldNotSerialize()};
  const data::ValueToken* token = &value->Token();
  if (token == &data::StructValuePtr) {
    return Marshal(
        StructValueSerializer(static_cast<const data::StructValue&>(*value), redactSecretFields));
  }
  if (token == &data::ListValuePtr) {
    return Marshal(
        ListValueSerializer(static_cast<const data::ListValue&>(*value), redactSecretFields));
  }
  if (token == &data::OptionalValuePtr) {
    return Marshal(OptionalValueSerializer(static_cast<const data::OptionalValue&>(*value),
                                           redactSecretFields));
  }
  if (token == &data::ErrorValuePtr) {
    return Marshal(
        ErrorValueSerializer(static_cast<const data::ErrorValue&>(*value), redactSecretFields));
  }
  // Scalars, binary and secret values end here: they can be written inside one of the four kinds
  // above, but not on their own.
  return {"", CouldNotSerialize()};
}

base::Result<std::string> dispatcher(const core::MethodResult& value, bool redactSecretFields) {
  return Marshal(MethodResultSerializer(value, redactSecretFields));
}

// The flag has no effect: the context serializers take none, and property values are written as
// they are held.
base::Result<std::string> dispatcher(const core::ExecutionContext& value, bool) {
  return Marshal(ExecutionContextSerializer(value));
}

// The flag has no effect here either; AppendInvokeParams fixes redaction to off for the input.
base::Result<std::string> dispatcher(const JsonRpc20Request& value, bool) {
  return Marshal(JsonRpc20RequestSerializer(value));
}

base::Result<std::string> dispatcher(const JsonRpc20Response& value, bool redactSecretFields) {
  return Marshal(JsonRpc20ResponseSerializer(value, redactSecretFields));
}

base::Result<std::string> dispatcher(const JsonRpcRequestError& value, bool) {
  return Marshal(JsonRpcRequestErrorSerializer(value));
}

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
