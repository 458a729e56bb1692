/*
 * Turns JSON-RPC 2.0 text into requests and replies and checks that a reply fits its request.
 * DeSerializeJson comes first and settles that the body is an object; the two envelope readers
 * then look up members one by one and stop at the first fault. Both take ids through
 * getJsonRPCIdValue, so the same id forms are allowed in either direction. A request keeps
 * pointing into the parsed body, while a reply moves its result or error out of it.
 * ValidateResponse works on a reply that has already been read.
 */
#include "dwixruntime/protocol/server/rpc/msg/envelope.h"

#include "base/gofmt/strconv.h"
#include "base/json/parse.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

JsonRpc20Error InvalidRequest() { return NewJsonRpc20Error(JSONRPC_INVALID_REQUEST); }

JsonRpc20Error InvalidParams(std::string data) {
  return NewJsonRpc20Error(JSONRPC_INVALID_PARAMS, std::move(data));
}

// Whether a reply carries an error object whose "code" is the parse error.
bool IsParseErrorReply(const JsonRpc20Response& response) {
  // Error() is null for a reply read with a result, so such a reply is held to the request's own
  // id. A code that is missing, not a number or not convertible to an int64 counts as some other
  // error.
  const base::json::Value* error = response.Error();
  if (error == nullptr) return false;
  const base::json::Value* code = error->Find("code");
  if (code == nullptr || !code->IsNumber()) return false;
  auto [n, err] = code->Int64();
  return !err && n == JSONRPC_PARSE_ERROR;
}

}  // namespace

std::optional<JsonRpc20Error> JsonRpc20Request::ValidateResponse(
    const JsonRpc20Response& response) const {
  if (notification_) {
    log::Error("JSON RPC notification does not have response");
    return NewJsonRpc20Error(JSONRPC_INVALID_PARAMS);
  }
  if (response.Version() != version_) {
    log::Errorf("JSON RPC incompatible version: %s. Expecting %s", response.Version(), version_);
    return NewJsonRpc20Error(JSONRPC_INVALID_PARAMS);
  }
  // A server that could not parse the request cannot know its id, so for request 5 a -32700 reply
  // passes with id null and is refused with id 5. The comparison covers the type too: the string
  // "5" does not answer the integer 5.
  const JsonRpcId expected = IsParseErrorReply(response) ? JsonRpcId{} : id_;
  if (response.Id() != expected) {
    log::Errorf("Json RPC response id mismatch: %s. Expecting %s", IdText(response.Id()),
                IdText(expected));
    return NewJsonRpc20Error(JSONRPC_INVALID_PARAMS);
  }
  return std::nullopt;
}

JsonRpc20Request NewInvokeRequest(JsonRpcId id, InvokeParams params) {
  return JsonRpc20Request("2.0", "invoke", std::move(params), std::move(id), false);
}

base::Result<base::json::Value> DeSerializeJson(std::string_view text, size_t maxDepth) {
  base::json::ParseOptions options;
  options.max_depth = maxDepth;
  // Parsing ends after the first value, so text behind it is neither read nor reported.
  options.first_value = true;
  auto [value, err] = base::json::Parse(text, options);
  if (err) return {{}, err};
  // A null body passes here and is refused later by the envelope readers, which find no "jsonrpc"
  // member in the empty object.
  if (value.IsNull()) return {base::json::Value::Object(), {}};
  if (!value.IsObject()) {
    return {{},
            base::Error::New("json: cannot unmarshal " +
                             std::string(base::json::KindWord(value.kind())) +
                             " into Go value of type map[string]interface {}")};
  }
  return {std::move(value), {}};
}

std::expected<JsonRpcId, base::Error> getJsonRPCIdValue(const base::json::Value& id) {
  if (id.IsString()) return id.text();
  if (id.IsNull()) return JsonRpcId{};
  if (id.IsNumber()) {
    // Works on the number's own text, so only plain integers within int64 pass: 7 is kept, while
    // 7.5, 5.0, 1e2 and 99999999999999999999 fall through to the error below.
    auto [n, err] = base::gofmt::ParseInt(id.text(), 10, 64);
    if (!err) return n;
  }
  log::Error("JSON RPC request id must be string or int or nil");
  return std::unexpected(base::Error::New("JSON RPC request id must be string or int or nil"));
}

std::expected<JsonRpc20Request, JsonRpc20Error> getJsonRpc20Request(base::json::Value& object) {
  const base::json::Value* version = object.Find("jsonrpc");
  if (version == nullptr || !version->IsString()) return std::unexpected(InvalidRequest());

  JsonRpcId id;
  const base::json::Value* idMember = object.Find("id");
  // Only an absent "id" makes a notification; "id": null is an ordinary request whose id is null.
  const bool notification = idMember == nullptr;
  if (idMember != nullptr) {
    auto read = getJsonRPCIdValue(*idMember);
    if (!read) return std::unexpected(InvalidRequest());
    id = std::move(*read);
  }

  const base::json::Value* method = object.Find("method");
  if (method == nullptr || !method->IsString()) {
    log::Error("JSON RPC request method must be string ");
    return std::unexpected(InvalidRequest());
  }

  JsonRpc20Request::ParamsHolder params;
  base::json::Value* paramsMember = object.Find("params");
  // A null "params" counts as absent, so Params() returns null for both.
  if (paramsMember != nullptr && !paramsMember->IsNull()) {
    if (!paramsMember->IsObject()) return std::unexpected(InvalidRequest());
    params = paramsMember;
  }
  // The version is kept but its value is not compared with "2.0", so a request that says "1.0" is
  // read as well.
  return JsonRpc20Request(version->text(), method->text(), std::move(params), std::move(id),
                          notification);
}

std::expected<JsonRpc20Response, JsonRpc20Error> GetJsonRpc20Response(base::json::Value object) {
  base::json::Value* version = object.Find("jsonrpc");
  if (version == nullptr || !version->IsString()) {
    return std::unexpected(InvalidParams("jsonrpc version not present"));
  }
  JsonRpcId id;
  if (const base::json::Value* idMember = object.Find("id")) {
    auto read = getJsonRPCIdValue(*idMember);
    if (!read) return std::unexpected(InvalidParams("Invalid Id"));
    id = std::move(*read);
  }
  // The presence of "result" decides, even when its value is null, and an "error" beside it is
  // then not looked at: "result":{} with "error":"x" reads as a success.
  if (base::json::Value* result = object.Find("result")) {
    return JsonRpc20Response(version->text(), std::move(id), std::move(*result), std::nullopt);
  }
  if (base::json::Value* error = object.Find("error")) {
    if (!error->IsObject()) return std::unexpected(InvalidParams("Invalid error type"));
    return JsonRpc20Response(version->text(), std::move(id), std::monostate{}, std::move(*error));
  }
  return std::unexpected(InvalidParams("Invalid json rpc parameters"));
}

std::expected<JsonRpc20Response, JsonRpc20Error> DeSerializeResponse(std::string_view text,
                                                                     size_t maxDepth) {
  auto [object, err] = DeSerializeJson(text, maxDepth);
  if (err) return std::unexpected(NewJsonRpc20Error(JSONRPC_PARSE_ERROR, err.Text()));
  return GetJsonRpc20Response(std::move(object));
}

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
