// The websocket stand-in's sessions, plain and TLS, over one type-erased stream.
#include "testing/ws_server_state.h"

// GCC 12 pairs the coroutine frame's aligned allocation with the frame's own sized delete only
// after inlining both, and then reports them as mismatched although Asio allocates and frees the
// frame through the same pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace peldor::testing {

using base::http::ByteStream;

asio::awaitable<void> WsServer::State::PlainSession(tcp::socket socket) {
  co_await Session(ByteStream::Tcp(ByteStream::TcpStream(std::move(socket))));
}

// A connection whose TLS handshake fails ends here, before Session runs, so it never appears among
// the recorded handshakes.
asio::awaitable<void> WsServer::State::SecureSession(tcp::socket socket) {
  ByteStream stream =
      ByteStream::Tls(ByteStream::TlsStream(ByteStream::TcpStream(std::move(socket)), *tls));
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kWsTuple);
  if (ec) co_return;
  co_await Session(std::move(stream));
}

void WsServer::State::RecordRaw(std::size_t connection, std::string_view bytes) {
  Record([&] {
    raw_received += bytes;
    raw_received_on[connection] += bytes;
  });
}

asio::awaitable<void> WsServer::State::Raw(base::http::ByteStream& stream,
                                           beast::flat_buffer& buffer,
                                           const http::request<http::string_body>& req,
                                           std::size_t connection) {
  std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      WsAcceptKey(req[http::field::sec_websocket_key]) + "\r\n\r\n" + options.raw_greeting;
  auto [wec, wn] = co_await asio::async_write(stream, asio::buffer(answer), kWsTuple);
  if (wec) co_return;
  // What this connection received, kept only until its first line has been judged.
  std::string received;
  bool first_line_seen = false;
  // A client may send bytes right behind its upgrade request without waiting for the 101. The HTTP
  // read has then left them in the buffer, and they must be handled before anything newer from the
  // socket.
  if (buffer.size() > 0) {
    std::string early = beast::buffers_to_string(buffer.data());
    RecordRaw(connection, early);
    received = std::move(early);
    if (!co_await AfterRawBytes(stream, received, first_line_seen, connection)) co_return;
  }
  char chunk[4096];
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), kWsTuple);
    if (ec) co_return;
    RecordRaw(connection, std::string_view(chunk, n));
    if (first_line_seen) continue;
    // The first line may arrive in pieces: after "PI" and then "NG\r\n", the joined text yields
    // the line "PING". Once it has been judged, later bytes are only recorded.
    received.append(chunk, n);
    if (!co_await AfterRawBytes(stream, received, first_line_seen, connection)) co_return;
  }
}

// Expects everything received so far, not just the newest chunk. Returns true to keep reading,
// also while the line is incomplete, and false when the line was rejected or the reply could not
// be written; Raw then returns, which ends the connection.
asio::awaitable<bool> WsServer::State::AfterRawBytes(base::http::ByteStream& stream,
                                                     std::string_view received,
                                                     bool& first_line_seen,
                                                     std::size_t connection) {
  const std::size_t end = received.find("\r\n");
  if (first_line_seen || end == std::string_view::npos) co_return true;
  first_line_seen = true;
  if (options.raw_first_line_check && !options.raw_first_line_check(received.substr(0, end))) {
    Record([&] { ++raw_rejected_lines; });
    co_return false;
  }
  // With a list of one entry, connection 0 gets that entry and connection 1 gets
  // raw_after_first_line. An empty entry sends nothing and does not fall back to the common text.
  const std::string& after = connection < options.raw_after_first_line_on.size()
                                 ? options.raw_after_first_line_on[connection]
                                 : options.raw_after_first_line;
  if (after.empty()) co_return true;
  auto [ec, n] = co_await asio::async_write(stream, asio::buffer(after), kWsTuple);
  co_return !ec;
}

// Returns 0 when no path matches. The first match in order of the RefusePath calls wins: after
// "/a" with 503 and then "/a/b" with 404, the target "/a/b" gets 503.
int WsServer::State::RefusalFor(std::string_view target) {
  std::lock_guard lock(mu);
  for (const auto& [path, status] : refused_paths) {
    if (target.starts_with(path)) return status;
  }
  return 0;
}

asio::awaitable<void> WsServer::State::WaitReleased() {
  if (!holding) co_return;
  // The timer never expires by itself, so only Release ends the wait. It lives in this coroutine's
  // frame, and its pointer must leave `held` before the frame goes.
  asio::steady_timer wait(io, asio::steady_timer::time_point::max());
  held.push_back(&wait);
  co_await wait.async_wait(kWsTuple);  // a cancel is the release
  std::erase(held, &wait);
}

// A websocket stream allows one write-like operation at a time, so a close that meets a running
// accept or echo is left in pending_close and started once that has finished. If several are
// deferred, the last code wins; after a close has started, further calls do nothing.
void WsServer::State::StartClose(const std::shared_ptr<Live>& l, int code) {
  if (l->close_sent) return;
  if (l->writing) {
    l->pending_close = code;
    return;
  }
  l->close_sent = true;
  l->closing = true;
  asio::co_spawn(io, Close(l, code), asio::detached);
}

asio::awaitable<void> WsServer::State::Close(std::shared_ptr<Live> l, int code) {
  websocket::close_reason why;
  why.code = static_cast<std::uint16_t>(code);
  co_await l->ws->async_close(why, kWsTuple);  // a failure ends the session anyway
  // Cleared before the cancel, since Messages may not be waiting on `closed` yet. A cancel with no
  // waiter has no effect, and Messages then skips the wait because `closing` is false.
  l->closing = false;
  l->closed.cancel();
}

asio::awaitable<void> WsServer::State::Session(base::http::ByteStream stream) {
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  auto [ec, n] = co_await http::async_read(stream, buffer, req, kWsTuple);
  if (ec) co_return;
  WsHandshake seen;
  seen.target = std::string(req.target());
  seen.offered_extensions = std::string(req[http::field::sec_websocket_extensions]);
  for (const auto& field : req) {
    seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  std::size_t connection = 0;
  // The position in `handshakes` becomes the connection's index, under which its messages and raw
  // bytes are recorded later.
  Record([&] {
    connection = handshakes.size();
    handshakes.push_back(seen);
  });
  // Refusals are looked up after this wait, so a RefusePath call made while the upgrade is held
  // still applies to it.
  co_await WaitReleased();

  // A refused path is refused whatever the credentials, so that a test can keep chosen paths
  // out of an authorization failure.
  int refusal = RefusalFor(seen.target);
  bool unauthorized = refusal == 0 && !options.required_authorization.empty() &&
                      req[http::field::authorization] != options.required_authorization;
  if (refusal != 0 || unauthorized) {
    http::response<http::string_body> res{
        unauthorized ? http::status::unauthorized : static_cast<http::status>(refusal), 11};
    res.body() = unauthorized ? "unauthorized\n" : "refused\n";
    res.prepare_payload();
    co_await http::async_write(stream, res, kWsTuple);
    co_return;
  }
  if (options.raw) {
    co_await Raw(stream, buffer, req, connection);
    co_return;
  }
  // The stream lives in this frame while Upgrade and Messages use it by reference; `live` also
  // points to it, so the entry has to be gone before this function returns.
  websocket::stream<base::http::ByteStream> ws(std::move(stream));
  websocket::permessage_deflate pmd;
  pmd.server_enable = true;
  pmd.client_enable = true;
  ws.set_option(pmd);
  co_await Upgrade(ws, req, connection);
}

asio::awaitable<void> WsServer::State::Upgrade(websocket::stream<base::http::ByteStream>& ws,
                                               const http::request<http::string_body>& req,
                                               std::size_t connection) {
  auto self = std::make_shared<Live>(io);
  self->ws = &ws;
  // The accept counts as a write: a SendClose(1000) during it only sets pending_close to 1000, and
  // the close starts after the 101 has been sent. Vanish can already reach the stream through
  // `live`.
  self->writing = true;
  live.push_back(self);
  auto [aec] = co_await ws.async_accept(req, kWsTuple);
  self->writing = false;
  if (aec) {
    std::erase(live, self);
    co_return;
  }
  if (self->pending_close != 0) StartClose(self, self->pending_close);
  co_await Messages(ws, connection, std::move(self));
}

asio::awaitable<void> WsServer::State::Messages(websocket::stream<base::http::ByteStream>& ws,
                                                std::size_t connection,
                                                std::shared_ptr<Live> self) {
  for (;;) {
    beast::flat_buffer message;
    auto [rec, rn] = co_await ws.async_read(message, kWsTuple);
    // Beast reports `closed` only after a proper closing handshake, so a connection that was reset
    // or cut off leaves no close code.
    if (rec == websocket::error::closed) Record([&] { close_codes.push_back(ws.reason().code); });
    if (rec) break;
    if (!options.echo_and_keep) {
      Record([&] { ++message_count; });
      continue;
    }
    std::string text = beast::buffers_to_string(message.data());
    // `messages` and `message_connections` must grow together, because MessagesOn pairs them by
    // index.
    Record([&] {
      ++message_count;
      messages.push_back(text);
      message_connections.push_back(connection);
    });
    // No message may follow a close frame, so the echo stops, but reading goes on until the stream
    // reports its end.
    if (self->close_sent) continue;
    // Echoes the message as the same kind, text or binary, as it came in.
    ws.text(ws.got_text());
    self->writing = true;
    auto [wec, wn] = co_await ws.async_write(message.data(), kWsTuple);
    self->writing = false;
    if (wec) break;
    if (self->pending_close != 0) StartClose(self, self->pending_close);
  }
  // Removed before the stream can go away, so that SendClose and Vanish no longer find it.
  std::erase(live, self);
  // The close operation works on the stream, which lives in this frame.
  if (self->closing) {
    co_await self->closed.async_wait(kWsTuple);
  }
}

}  // namespace peldor::testing

#pragma GCC diagnostic pop
