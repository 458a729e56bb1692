// Reading the tagged JSON form of dwix values and the execution context of a request. Values
// are read from decoded JSON (numbers still as their text): an untagged object, null or a number
// out of range reads as no value without an error; a tagged member of the wrong JSON kind, or
// BINARY text that is not base64, fails the whole read and no partial value is returned.
//
// The decoder keeps only its depth bound; it is safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/value.h"
#include "dwixruntime/core/application_context.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/serializers/method_result_deserializer.h"
#include "dwixruntime/protocol/server/rpc/msg/envelope.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

class JsonRpcDecoder final : public data::serializers::MethodResultDeserializer {
 public:
  // Values nested deeper than `maxDepth` fail to read.
  explicit JsonRpcDecoder(size_t maxDepth = kDefaultMaxDepth) : maxDepth_(maxDepth) {}

  // A result object with "output" or "error" (which must read as an ERROR value).
  base::Result<core::MethodResult> DeserializeMethodResult(
      const base::json::Value& methodResultInput) const override;
  // The value of decoded JSON: none (without error) for null, an untagged object or a number
  // that is neither a 64-bit integer nor a finite double.
  base::Result<data::DataValuePtr> GetDataValue(const base::json::Value& value) const override;
  // Parses `text`, which must hold an object, and reads it as a value.
  base::Result<data::DataValuePtr> DecodeDataValue(std::string_view text) const;
  // Decoding into a target is not supported: always an error.
  base::Error Decode(std::string_view bytes, data::DataValuePtr& target) const;

  size_t MaxDepth() const { return maxDepth_; }

 private:
  size_t maxDepth_;
};

// The per-kind steps of GetDataValue, each given the tagged member's value.
base::Result<data::DataValuePtr> DeSerializeStructValue(const JsonRpcDecoder& d,
                                                        const base::json::Value& value);
base::Result<data::DataValuePtr> DeSerializeErrorValue(const JsonRpcDecoder& d,
                                                       const base::json::Value& value);
base::Result<data::DataValuePtr> DeSerializeListValue(const JsonRpcDecoder& d,
                                                      const base::json::Value& value);
base::Result<data::DataValuePtr> DeSerializeOptionalValue(const JsonRpcDecoder& d,
                                                          const base::json::Value& value);
base::Result<data::DataValuePtr> DeSerializeBinaryValue(const base::json::Value& value);
base::Result<data::DataValuePtr> DeSerializeSecretValue(const base::json::Value& value);

// The execution context of a request's "ctx" member: an object with "appCtx" and "securityCtx",
// any other JSON value giving empty contexts. The result has new runtime data and the background
// context.
base::Result<core::ExecutionContextPtr> DeSerializeExecutionContext(const base::json::Value& ctx);
// null gives an empty context, an object one entry per member (texts for strings, no text for
// anything else); any other value fails.
base::Result<std::shared_ptr<core::ApplicationContext>> DeSerializeApplicationContext(
    const base::json::Value& appCtx);
// A security context whose properties are the object's members, kept as they came.
std::shared_ptr<core::SecurityContextImpl> DeSerializeSecurityContext(
    const base::json::Value& object);

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
