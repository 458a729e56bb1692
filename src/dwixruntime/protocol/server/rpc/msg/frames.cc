/*
 * Builds the pieces of a streamed reply as text, with frames appended to a buffer the caller owns
 * and the terminal body returned as a new string.
 */
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

#include <algorithm>

#include "base/gofmt/strconv.h"
#include "base/json/escape.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {

void AppendFrame(std::string& out, std::string_view body) {
  // The length counts the bytes of the body alone, not either CR LF: a 26-byte body is announced
  // as 1a.
  out += base::gofmt::FormatUint(body.size(), 16);
  out += CRLFBytes;
  out += body;
  out += CRLFBytes;
}

std::string TerminalFrameBody(std::string_view version, const JsonRpcId& id) {
  std::string out = "{\"id\":";
  AppendId(out, id);
  out += ",\"jsonrpc\":";
  base::json::AppendQuoted(out, version);
  out += ",\"result\":{}}";
  return out;
}

bool StringSliceContains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
