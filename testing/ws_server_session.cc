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

asio::awaitable<void> WsServer::State::SecureSession(tcp::socket socket) {
  ByteStream stream =
      ByteStream::Tls(ByteStream::TlsStream(ByteStream::TcpStream(std::move(socket)), *tls));
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kWsTuple);
  if (ec) co_return;
  co_await Session(std::move(stream));
}

asio::awaitable<void> WsServer::State::Raw(base::http::ByteStream& stream,
                                           beast::flat_buffer& buffer,
                                           const http::request<http::string_body>& req) {
  std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      WsAcceptKey(req[http::field::sec_websocket_key]) + "\r\n\r\n" + options.raw_greeting;
  auto [wec, wn] = co_await asio::async_write(stream, asio::buffer(answer), kWsTuple);
  if (wec) co_return;
  if (buffer.size() > 0) {
    std::string early = beast::buffers_to_string(buffer.data());
    Record([&] { raw_received += early; });
  }
  char chunk[4096];
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), kWsTuple);
    if (ec) co_return;
    Record([&] { raw_received.append(chunk, n); });
  }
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
  Record([&] { handshakes.push_back(seen); });

  if (!options.required_authorization.empty() &&
      req[http::field::authorization] != options.required_authorization) {
    http::response<http::string_body> res{http::status::unauthorized, 11};
    res.body() = "unauthorized\n";
    res.prepare_payload();
    co_await http::async_write(stream, res, kWsTuple);
    co_return;
  }
  if (options.raw) {
    co_await Raw(stream, buffer, req);
    co_return;
  }
  websocket::stream<base::http::ByteStream> ws(std::move(stream));
  websocket::permessage_deflate pmd;
  pmd.server_enable = true;
  pmd.client_enable = true;
  ws.set_option(pmd);
  auto [aec] = co_await ws.async_accept(req, kWsTuple);
  if (aec) co_return;
  for (;;) {
    beast::flat_buffer message;
    auto [rec, rn] = co_await ws.async_read(message, kWsTuple);
    if (rec == websocket::error::closed) {
      Record([&] { close_codes.push_back(ws.reason().code); });
      co_return;
    }
    if (rec) co_return;
    std::string text = beast::buffers_to_string(message.data());
    Record([&] { messages.push_back(text); });
    ws.text(ws.got_text());
    auto [wec, wn] = co_await ws.async_write(message.data(), kWsTuple);
    if (wec) co_return;
  }
}

}  // namespace peldor::testing

#pragma GCC diagnostic pop
