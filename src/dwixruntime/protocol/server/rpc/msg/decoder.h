// Reading the tagged JSON form of dwix values and the execution context of a request. Values
// are read from decoded JSON (numbers still as their text): an object is read by its first
// member named as a dwix kind (the others are passed over); one with no such member, like null,
// reads as no value without an error, in requests and replies alike, and the layer above decides
// what a missing value means. A tagged member of the wrong JSON kind or BINARY text that is not
// base64 fails the whole read and no partial value is returned.
//
// Numbers: an INTEGER when the text is a base-10 signed 64-bit integer, else a DOUBLE when it
// reads as a finite 64-bit float (9223372036854775808 is a DOUBLE; 1e-400 reads as 0). A number
// beyond a double's range (1e400) reads as no value, so one such number in a reply does not lose
// the rest of it; a decoder for requests refuses it instead, with a numberOutOfRange payload
// naming where it stands, since reading it as no value would silently unset an optional input
// the caller did send.
//
// The decoder keeps only its depth bound; it is safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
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

// The payload of the error of a number beyond a double's range: the number as written and the
// JSON pointer (RFC 6901) of its place within the value read ("" for the value itself,
// "/STRUCTURE/s/count", "/2").
struct numberOutOfRange {
  std::string text;
  std::string path;
};

// The error of a number out of range at `path`: "number <text> at <path> is out of the range of
// a DOUBLE" ("at the value" for the empty path).
base::Error NumberOutOfRangeError(numberOutOfRange n);

// `err` seen from the value around: a number out of range gets `place` (a JSON pointer) in front
// of its path; any other error comes back unchanged.
base::Error AtPath(const base::Error& err, std::string_view place);

// What a number beyond a double's range reads as.
enum class NumbersBeyondDouble {
  kNoValue,  // replies: no value, no error
  kRefused,  // requests: a numberOutOfRange error
};

class JsonRpcDecoder final : public data::serializers::MethodResultDeserializer {
 public:
  // Values nested deeper than `maxDepth` fail to read.
  explicit JsonRpcDecoder(size_t maxDepth = kDefaultMaxDepth,
                          NumbersBeyondDouble beyond = NumbersBeyondDouble::kNoValue)
      : maxDepth_(maxDepth), beyond_(beyond) {}

  // A result object with "output" or "error" (which must read as an ERROR value).
  base::Result<core::MethodResult> DeserializeMethodResult(
      const base::json::Value& methodResultInput) const override;
  // The value of decoded JSON: none (without error) for null or an object without a tag; for a
  // number beyond a double's range, none or an error as the decoder was made.
  base::Result<data::DataValuePtr> GetDataValue(const base::json::Value& value) const override;
  // Parses `text`, which must hold an object, and reads it as a value.
  base::Result<data::DataValuePtr> DecodeDataValue(std::string_view text) const;
  // Decoding into a target is not supported: always an error.
  base::Error Decode(std::string_view bytes, data::DataValuePtr& target) const;

  size_t MaxDepth() const { return maxDepth_; }
  NumbersBeyondDouble Beyond() const { return beyond_; }

 private:
  size_t maxDepth_;
  NumbersBeyondDouble beyond_;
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
