// The websocket client: ws and wss, a dial bounded by a context, extra handshake headers, an
// HTTP CONNECT proxy with basic authentication (explicit, or the environment's by the rule of
// proxy.h), permessage-deflate without context takeover in either direction (or no extension
// at all), text messages, the close handshake, and a raw byte stream for peers that use the
// upgrade only to open a connection.
//
// A WsConn allows one reader and one writer at a time, from any threads. Each connection runs
// its network side on a thread of its own (websocket connections are few and long-lived).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/header.h"
#include "base/sync/context.h"

namespace peldor::base::http {

// The error of a write after a close message was sent, "websocket: close sent": by WriteClose,
// or by the reader answering the peer's close message.
extern const Error ErrCloseSent;
// The error of a write whose compressed form left bytes after the end of its deflate stream,
// "websocket: internal error, unexpected bytes at end of flate stream".
extern const Error ErrFlateTrailingBytes;

struct WsDialOptions {
  // Extra header fields of the opening handshake ("Authorization", ...).
  Header header;
  // "http://user:password@host:port"; empty to use the environment's proxy unless
  // `proxy_from_environment` is false.
  std::string proxy_url;
  bool proxy_from_environment = true;
  // Offer "permessage-deflate; server_no_context_takeover; client_no_context_takeover".
  bool compression = true;
  // Trusted authorities (PEM) for wss; empty for the system's.
  std::string roots_pem;
  bool insecure_skip_verify = false;
  // Bounds the connect, the proxy exchange and the handshakes together (the context too).
  Duration handshake_timeout = std::chrono::seconds(45);
};

// The server's answer to the opening handshake; status 0 when none arrived.
struct WsHandshakeResponse {
  int status = 0;
  std::string reason;
  Header header;
  std::string body;
};

class WsConn {
 public:
  virtual ~WsConn() = default;
  // Sends one text message.
  virtual Error WriteText(const Context& ctx, std::string_view text) = 0;
  // The next message's payload (text or binary). After the peer's close (which is answered at
  // once, so later writes fail with ErrCloseSent): an error whose text names the close code.
  virtual Result<std::string> Read(const Context& ctx) = 0;
  // Sends a close message with `code`; ErrCloseSent when one was sent already. Does not wait
  // for the peer's answer.
  virtual Error WriteClose(int code = 1000, std::string_view reason = "") = 0;
  // Closes the network connection. Over TLS the close alert goes first (within 5 s; the peer's
  // answer is not waited for): when it cannot be sent, as to a peer that is gone, the connection
  // is closed all the same and the error says why the alert failed. Closing a connection that is
  // closed already does nothing.
  virtual Error Close() = 0;
  // The extensions the server accepted ("" when none).
  virtual std::string Extensions() const = 0;
};

// The byte stream under a completed upgrade, with any bytes the server sent right after its
// answer included.
class RawConn {
 public:
  virtual ~RawConn() = default;
  // Some bytes (at most `max`), or an error at the end of the stream.
  virtual Result<std::string> Read(const Context& ctx, std::size_t max = 65536) = 0;
  virtual Error Write(const Context& ctx, std::string_view bytes) = 0;
  virtual void Close() = 0;
};

template <class Conn>
struct WsDialResult {
  std::unique_ptr<Conn> conn;
  WsHandshakeResponse response;
  Error err;
};

// Dials `url` (ws:// or wss://). On a refused upgrade the error is set and `response` holds
// the server's answer (its status, e.g. 401).
WsDialResult<WsConn> DialWebsocket(const Context& ctx, std::string_view url,
                                   const WsDialOptions& options);

// Dials as DialWebsocket (never offering compression) and hands over the raw stream.
WsDialResult<RawConn> DialWebsocketRaw(const Context& ctx, std::string_view url,
                                       const WsDialOptions& options);

}  // namespace peldor::base::http
