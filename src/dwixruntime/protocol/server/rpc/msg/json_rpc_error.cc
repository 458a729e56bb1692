/*
 * Maps error codes to their fixed messages and writes request ids in two forms. AppendId produces
 * JSON, so the text 7 gets quotes and the number 7 does not; IdText leaves both bare, so they look
 * the same and its result cannot be turned back into an id.
 */
#include "dwixruntime/protocol/server/rpc/msg/json_rpc_error.h"

#include "base/gofmt/strconv.h"
#include "base/json/escape.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

std::string_view getMessage(int64_t code) {
  switch (code) {
    case JSONRPC_PARSE_ERROR:
      return "Parse Error";
    case JSONRPC_INVALID_REQUEST:
      return "Invalid Request";
    case JSONRPC_METHOD_NOT_FOUND:
      return "Method not found";
    case JSONRPC_INVALID_PARAMS:
      return "Invalid params";
    case JSONRPC_INTERNAL_ERROR:
      return "Internal Error";
    case JSONRPC_TRANSPORT_ERROR:
      return "Transport Error";
    case JSONRPC_OPERATION_ID_MISMATCH:
      return "Mismatching operation identifier in HTTP header and payload";
    default:
      // An unknown code is no failure: NewJsonRpc20Error still builds the error, with its code and
      // an empty message.
      return "";
  }
}

JsonRpc20Error NewJsonRpc20Error(int64_t code, ErrorData data) {
  // The view points at a string literal; the error takes its own copy.
  return JsonRpc20Error(code, std::move(data), std::string(getMessage(code)));
}

void AppendId(std::string& out, const JsonRpcId& id) {
  if (const auto* s = std::get_if<std::string>(&id)) {
    base::json::AppendQuoted(out, *s);
  } else if (const auto* i = std::get_if<int64_t>(&id)) {
    out += base::gofmt::FormatInt(*i);
  } else {
    out += "null";
  }
}

std::string IdText(const JsonRpcId& id) {
  if (const auto* s = std::get_if<std::string>(&id)) return *s;
  if (const auto* i = std::get_if<int64_t>(&id)) return base::gofmt::FormatInt(*i);
  return "<nil>";
}

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
