// Protocol faults of dwix JSON-RPC 2.0: the error codes with the message each carries, the
// error object, and the request error that pairs one with the request it answers (when the
// body was a readable request at all). Plain values; safe to share once made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/value.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

inline constexpr int64_t JSONRPC_PARSE_ERROR = -32700;
inline constexpr int64_t JSONRPC_INVALID_REQUEST = -32600;
inline constexpr int64_t JSONRPC_METHOD_NOT_FOUND = -32601;
inline constexpr int64_t JSONRPC_INVALID_PARAMS = -32602;
inline constexpr int64_t JSONRPC_INTERNAL_ERROR = -32603;
inline constexpr int64_t JSONRPC_TRANSPORT_ERROR = -32300;
inline constexpr int64_t JSONRPC_OPERATION_ID_MISMATCH = -31001;

// The "data" of an error: none, a text, or JSON text already written (a pre-processor's error
// object).
struct RawJson {
  std::string text;
};
using ErrorData = std::variant<std::monostate, std::string, RawJson>;

class JsonRpc20Error {
 public:
  JsonRpc20Error(int64_t code, ErrorData data, std::string message)
      : code_(code), data_(std::move(data)), message_(std::move(message)) {}

  int64_t Code() const { return code_; }
  const std::string& Message() const { return message_; }
  const ErrorData& Data() const { return data_; }
  bool HasData() const { return !std::holds_alternative<std::monostate>(data_); }

 private:
  int64_t code_;
  ErrorData data_;
  std::string message_;
};

// The message of a code ("Invalid Request"); "" for a code outside the table.
std::string_view getMessage(int64_t code);
JsonRpc20Error NewJsonRpc20Error(int64_t code, ErrorData data = {});

// An id: a text, a 64-bit integer, or none (monostate).
using JsonRpcId = std::variant<std::monostate, std::string, int64_t>;
// Appends the id as JSON: a quoted text, a number, or null.
void AppendId(std::string& out, const JsonRpcId& id);
// The id as Go's %v writes it: the text, the decimal number, or "<nil>".
std::string IdText(const JsonRpcId& id);

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
