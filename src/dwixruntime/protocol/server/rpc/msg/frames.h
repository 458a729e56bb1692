// The frames of a streamed reply: the body length in lower-case hexadecimal without leading
// zeros, CR LF, the body, CR LF; and the terminal body that ends the stream. Also the content
// types of dwix replies and the exact-match test readers use on them. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/protocol/server/rpc/msg/json_rpc_error.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

inline constexpr std::string_view CRLFBytes = "\r\n";

inline constexpr std::string_view JsonContentType = "application/json";
inline constexpr std::string_view StreamContentType = "application/vnd.tuvora.dwix.stream.json";
inline constexpr std::string_view CleanStreamContentType =
    "application/vnd.tuvora.dwix.clean.stream.json";

// Appends one frame holding `body`.
void AppendFrame(std::string& out, std::string_view body);
// {"id":<id>,"jsonrpc":<version>,"result":{}}.
std::string TerminalFrameBody(std::string_view version, const JsonRpcId& id);

// True when an element of `list` equals `s` byte for byte.
bool StringSliceContains(const std::vector<std::string>& list, std::string_view s);

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
