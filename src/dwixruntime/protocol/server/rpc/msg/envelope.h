// The JSON-RPC 2.0 envelopes of a dwix call: the request (read by the server from a decoded body,
// made by the client with the call's parts), the reply, and their readers and checks. Readers
// return the decoded records or the protocol error that the body earns. Records belong to the
// exchange being processed; readers keep no state and may run on any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/errors/error.h"
#include "base/json/value.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/protocol/server/rpc/msg/json_rpc_error.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

// The deepest nesting of arrays and objects read from a request or reply body. Well-formed dwix
// messages nest a few dozen levels; the bound keeps the readers' recursion far from a worker
// thread's stack limit.
inline constexpr size_t kDefaultMaxDepth = 1000;

// The "params" of a call as the client makes them.
struct InvokeParams {
  core::ExecutionContextPtr ctx;
  data::DataValuePtr input;
  std::string operationId;
  std::string serviceId;
};

class JsonRpc20Response;

class JsonRpc20Request {
 public:
  // A decoded params object lives inside the decoded body, which must outlive the request.
  using ParamsHolder = std::variant<std::monostate, base::json::Value*, InvokeParams>;

  JsonRpc20Request(std::string version, std::string method, ParamsHolder params, JsonRpcId id,
                   bool notification)
      : version_(std::move(version)),
        method_(std::move(method)),
        params_(std::move(params)),
        id_(std::move(id)),
        notification_(notification) {}

  const std::string& Version() const { return version_; }
  const std::string& Method() const { return method_; }
  const JsonRpcId& Id() const { return id_; }
  const ParamsHolder& ParamsValue() const { return params_; }
  // The decoded params object, or null.
  base::json::Value* Params() const {
    const auto* p = std::get_if<base::json::Value*>(&params_);
    return p == nullptr ? nullptr : *p;
  }
  bool Notification() const { return notification_; }

  // Whether `response` answers this request: refused for a notification, another version or
  // another id (null is expected when the reply carries a -32700 error), each with -32602 and an
  // error line.
  std::optional<JsonRpc20Error> ValidateResponse(const JsonRpc20Response& response) const;

 private:
  std::string version_;
  std::string method_;
  ParamsHolder params_;
  JsonRpcId id_;
  bool notification_;
};

// A client request: "jsonrpc" "2.0", "method" "invoke".
JsonRpc20Request NewInvokeRequest(JsonRpcId id, InvokeParams params);

class JsonRpc20Response {
 public:
  // The server's method result, or the JSON value a client read; none for an error reply.
  using ResultHolder = std::variant<std::monostate, core::MethodResult, base::json::Value>;

  JsonRpc20Response(std::string version, JsonRpcId id, ResultHolder result,
                    std::optional<base::json::Value> error)
      : version_(std::move(version)),
        id_(std::move(id)),
        result_(std::move(result)),
        error_(std::move(error)) {}

  const std::string& Version() const { return version_; }
  const JsonRpcId& Id() const { return id_; }
  const ResultHolder& ResultValue() const { return result_; }
  ResultHolder& ResultValue() { return result_; }
  // The decoded error object of an error reply, or null.
  const base::json::Value* Error() const { return error_ ? &*error_ : nullptr; }

 private:
  std::string version_;
  JsonRpcId id_;
  ResultHolder result_;
  std::optional<base::json::Value> error_;
};

// The pairing of a protocol error with the request it answers; no request when the body was not
// a readable request.
class JsonRpcRequestError {
 public:
  explicit JsonRpcRequestError(JsonRpc20Error error,
                               std::optional<JsonRpc20Request> request = std::nullopt)
      : jsonRpc20Error_(std::move(error)), jsonRpc20Request_(std::move(request)) {}
  const JsonRpc20Error& Error() const { return jsonRpc20Error_; }
  const JsonRpc20Request* Request() const {
    return jsonRpc20Request_ ? &*jsonRpc20Request_ : nullptr;
  }

 private:
  JsonRpc20Error jsonRpc20Error_;
  std::optional<JsonRpc20Request> jsonRpc20Request_;
};

// Parses the first JSON value of `text`, which must be an object (null reads as an empty
// object), keeping numbers as their text. Deeper nesting than `maxDepth`, invalid JSON and any
// other first value fail with the reader's error.
base::Result<base::json::Value> DeSerializeJson(std::string_view text,
                                                size_t maxDepth = kDefaultMaxDepth);
inline base::Result<base::json::Value> deserializeJsonString(const std::string& text,
                                                             size_t maxDepth = kDefaultMaxDepth) {
  return DeSerializeJson(text, maxDepth);
}

// The id of a request or reply from its "id" member: a string, an integer written as one, or
// null (none); anything else fails.
std::expected<JsonRpcId, base::Error> getJsonRPCIdValue(const base::json::Value& id);

// Reads the envelope of a request from its decoded body; a fault is -32600 without data. The
// request's params point into `object`.
std::expected<JsonRpc20Request, JsonRpc20Error> getJsonRpc20Request(base::json::Value& object);

// Reads the envelope of a reply, taking its members from `object`; faults are -32602.
std::expected<JsonRpc20Response, JsonRpc20Error> GetJsonRpc20Response(base::json::Value object);
// Parses `text` (a fault is -32700 with the parser's error as data) and reads the reply.
std::expected<JsonRpc20Response, JsonRpc20Error> DeSerializeResponse(
    std::string_view text, size_t maxDepth = kDefaultMaxDepth);

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
