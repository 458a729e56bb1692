// Writing dwix JSON-RPC messages: the tagged forms of values, method results, execution
// contexts and the envelopes, as compact JSON with object members in ascending byte order at
// every level, Go's string escapes (< > & U+2028 U+2029 escaped, invalid UTF-8 as U+FFFD),
// INTEGER in decimal and DOUBLE in fixed notation with at least one decimal. A DOUBLE that is
// NaN or infinite fails the whole message. With the redaction flag every SECRET, however deeply
// nested, is written "*redacted*".
//
// Each serializer writes straight into one output buffer and refers to the value it writes,
// which must outlive it. Serializers and the encoder keep no state between calls; an encoder's
// flag is set before it is shared.
#pragma once

#include <string>
#include <variant>

#include "base/errors/error.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/server/rpc/msg/envelope.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

// The text a redacted SECRET is written as.
inline constexpr std::string_view kRedacted = "*redacted*";

// `depth` counts the values that enclose the one written; a tree deeper than the codec's bound
// fails instead of exhausting the stack.
template <class Self>
class SerializerBase {
 public:
  base::Result<std::string> MarshalJSON() const {
    std::string out;
    if (base::Error err = static_cast<const Self*>(this)->AppendJSON(out, 0)) return {"", err};
    return {std::move(out), {}};
  }
};

class VoidValueSerializer : public SerializerBase<VoidValueSerializer> {
 public:
  base::Error AppendJSON(std::string& out, size_t depth) const;
};

class RedactedSecretValueSerializer : public SerializerBase<RedactedSecretValueSerializer> {
 public:
  base::Error AppendJSON(std::string& out, size_t depth) const;
};

template <class V, class Self>
class ScalarSerializer : public SerializerBase<Self> {
 public:
  explicit ScalarSerializer(const V& value) : value_(value) {}

 protected:
  const V& value_;
};

class StringValueSerializer : public ScalarSerializer<data::StringValue, StringValueSerializer> {
 public:
  using ScalarSerializer::ScalarSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class IntegerValueSerializer : public ScalarSerializer<data::IntegerValue, IntegerValueSerializer> {
 public:
  using ScalarSerializer::ScalarSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class DoubleValueSerializer : public ScalarSerializer<data::DoubleValue, DoubleValueSerializer> {
 public:
  using ScalarSerializer::ScalarSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class BooleanValueSerializer : public ScalarSerializer<data::BooleanValue, BooleanValueSerializer> {
 public:
  using ScalarSerializer::ScalarSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class BlobValueSerializer : public ScalarSerializer<data::BlobValue, BlobValueSerializer> {
 public:
  using ScalarSerializer::ScalarSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class SecretValueSerializer : public ScalarSerializer<data::SecretValue, SecretValueSerializer> {
 public:
  using ScalarSerializer::ScalarSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};

// Serializers of values that hold others: they pass the redaction flag on.
template <class V, class Self>
class ContainerSerializer : public SerializerBase<Self> {
 public:
  ContainerSerializer(const V& value, bool redactSecretFields)
      : value_(value), redactSecretFields_(redactSecretFields) {}

 protected:
  const V& value_;
  bool redactSecretFields_;
};

class StructValueSerializer : public ContainerSerializer<data::StructValue, StructValueSerializer> {
 public:
  using ContainerSerializer::ContainerSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class ErrorValueSerializer : public ContainerSerializer<data::ErrorValue, ErrorValueSerializer> {
 public:
  using ContainerSerializer::ContainerSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class ListValueSerializer : public ContainerSerializer<data::ListValue, ListValueSerializer> {
 public:
  using ContainerSerializer::ContainerSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
class OptionalValueSerializer
    : public ContainerSerializer<data::OptionalValue, OptionalValueSerializer> {
 public:
  using ContainerSerializer::ContainerSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
// {"output": …} for a result without error, else {"error": {"ERROR": …}}.
class MethodResultSerializer
    : public ContainerSerializer<core::MethodResult, MethodResultSerializer> {
 public:
  using ContainerSerializer::ContainerSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};

// The serializer of one nested value, chosen by its kind; none (monostate) for an absent value
// or one of no known kind.
using CustomSerializer =
    std::variant<std::monostate, VoidValueSerializer, RedactedSecretValueSerializer,
                 StringValueSerializer, IntegerValueSerializer, DoubleValueSerializer,
                 BooleanValueSerializer, BlobValueSerializer, SecretValueSerializer,
                 StructValueSerializer, ErrorValueSerializer, ListValueSerializer,
                 OptionalValueSerializer>;
CustomSerializer getCustomSerializer(const data::DataValuePtr& value, bool redactSecretFields);

// {"appCtx": …, "securityCtx": …}; "securityCtx" only when there is a security context.
class ExecutionContextSerializer : public SerializerBase<ExecutionContextSerializer> {
 public:
  explicit ExecutionContextSerializer(const core::ExecutionContext& value) : value_(value) {}
  base::Error AppendJSON(std::string& out, size_t depth) const;

 private:
  const core::ExecutionContext& value_;
};
// One member per entry: its text, or null.
class ApplicationContextSerializer : public SerializerBase<ApplicationContextSerializer> {
 public:
  explicit ApplicationContextSerializer(const core::ApplicationContext& value) : value_(value) {}
  base::Error AppendJSON(std::string& out, size_t depth) const;

 private:
  const core::ApplicationContext& value_;
};
class SecurityContextSerializer : public SerializerBase<SecurityContextSerializer> {
 public:
  explicit SecurityContextSerializer(const core::SecurityContext& value) : value_(value) {}
  base::Error AppendJSON(std::string& out, size_t depth) const;

 private:
  const core::SecurityContext& value_;
};

// "id" (unless a notification), "jsonrpc", "method", "params".
class JsonRpc20RequestSerializer : public SerializerBase<JsonRpc20RequestSerializer> {
 public:
  explicit JsonRpc20RequestSerializer(const JsonRpc20Request& value) : value_(value) {}
  base::Error AppendJSON(std::string& out, size_t depth) const;

 private:
  const JsonRpc20Request& value_;
};
// "id", "jsonrpc" and "result"; a response without result writes its "error" object instead,
// with "id" null for the codes -32700 and -32600.
class JsonRpc20ResponseSerializer
    : public ContainerSerializer<JsonRpc20Response, JsonRpc20ResponseSerializer> {
 public:
  using ContainerSerializer::ContainerSerializer;
  base::Error AppendJSON(std::string& out, size_t depth) const;
};
// {"error": {"code", "data" when there is some, "message"}, "id", "jsonrpc"}: "jsonrpc" only
// when the request is known, "id" only when it is known and not a notification.
class JsonRpcRequestErrorSerializer : public SerializerBase<JsonRpcRequestErrorSerializer> {
 public:
  explicit JsonRpcRequestErrorSerializer(const JsonRpcRequestError& value) : value_(value) {}
  base::Error AppendJSON(std::string& out, size_t depth) const;

 private:
  const JsonRpcRequestError& value_;
};

// A whole message. A data value must be a STRUCTURE, LIST, OPTIONAL or ERROR; anything else
// (an absent value included) fails with "Could not Serialize".
base::Result<std::string> dispatcher(const data::DataValuePtr& value, bool redactSecretFields);
base::Result<std::string> dispatcher(const core::MethodResult& value, bool redactSecretFields);
base::Result<std::string> dispatcher(const core::ExecutionContext& value, bool redactSecretFields);
base::Result<std::string> dispatcher(const JsonRpc20Request& value, bool redactSecretFields);
base::Result<std::string> dispatcher(const JsonRpc20Response& value, bool redactSecretFields);
base::Result<std::string> dispatcher(const JsonRpcRequestError& value, bool redactSecretFields);

class JsonRpcEncoder {
 public:
  void SetRedactSecretFields(bool redact) { redactSecretFields_ = redact; }
  bool RedactSecretFields() const { return redactSecretFields_; }

  template <class Message>
  base::Result<std::string> Encode(const Message& value) const {
    return dispatcher(value, redactSecretFields_);
  }

 private:
  bool redactSecretFields_ = false;
};

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
