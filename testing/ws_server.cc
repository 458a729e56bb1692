/*
 * Runs the websocket server's event loop on one thread and gives tests a thread-safe way to steer
 * and query it. Accept starts a session for each connection, and the sessions record what they see
 * in the shared State. The query methods copy those records under the mutex, and the Wait methods
 * block until a condition on them holds. Hold, Release, SendClose and Vanish instead post their
 * work to the io context, because they touch session state that is used there without the mutex.
 */
#include "testing/ws_server.h"

#include <openssl/evp.h>

#include <boost/beast/core/detail/base64.hpp>

#include "base/asio/asio.h"
#include "testing/ws_server_state.h"

namespace peldor::testing {

WsServerOptions ServingTls(const IssuedCert& cert) {
  WsServerOptions options;
  options.cert_path = cert.cert_path;
  options.key_path = cert.key_path;
  return options;
}

// The answer RFC 6455 demands: the SHA-1 digest of the client's key followed by the protocol's
// fixed GUID, in base64. The 20 digest bytes become 28 characters.
std::string WsAcceptKey(std::string_view key) {
  std::string input = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(input.data(), input.size(), digest, &n, EVP_sha1(), nullptr);
  std::string out(beast::detail::base64::encoded_size(n), '\0');
  out.resize(beast::detail::base64::encode(out.data(), digest, n));
  return out;
}

asio::awaitable<void> WsServer::State::Accept() {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kWsTuple);
    if (ec) co_return;
    // Counted before the session starts, so a connection still in its TLS handshake is already
    // open to OpenConnections.
    Record([&] { ++open_connections; });
    if (tls) {
      asio::co_spawn(io, Counted(SecureSession(std::move(socket))), asio::detached);
    } else {
      asio::co_spawn(io, Counted(PlainSession(std::move(socket))), asio::detached);
    }
  }
}

// Wraps the whole session, so however it returns, the count taken in Accept is given back in this
// one place.
asio::awaitable<void> WsServer::State::Counted(asio::awaitable<void> session) {
  co_await std::move(session);
  Record([&] { --open_connections; });
}

WsServer::WsServer(WsServerOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  if (!state_->options.cert_path.empty()) {
    state_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(state_->options.cert_path);
    state_->tls->use_private_key_file(state_->options.key_path, asio::ssl::context::pem);
  }
  // Accept is queued before the thread starts: run() returns at once when a context has no work.
  // Options and TLS context are also complete by then, so the sessions can read them without a
  // lock.
  asio::co_spawn(state_->io, state_->Accept(), asio::detached);
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

WsServer::~WsServer() {
  // Stops the loop without waiting for open sessions to finish; after the join no handler can
  // still be using the State.
  state_->io.stop();
  state_->thread.join();
}

int WsServer::Port() const { return state_->acceptor.local_endpoint().port(); }

std::string WsServer::Url(const std::string& path) const {
  return std::string(state_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<WsHandshake> WsServer::Handshakes() const {
  std::lock_guard lock(state_->mu);
  return state_->handshakes;
}

std::vector<std::string> WsServer::Messages() const {
  std::lock_guard lock(state_->mu);
  return state_->messages;
}

std::vector<int> WsServer::CloseCodes() const {
  std::lock_guard lock(state_->mu);
  return state_->close_codes;
}

std::string WsServer::RawReceived() const {
  std::lock_guard lock(state_->mu);
  return state_->raw_received;
}

std::string WsServer::RawReceivedOn(std::size_t handshake) const {
  std::lock_guard lock(state_->mu);
  auto found = state_->raw_received_on.find(handshake);
  return found == state_->raw_received_on.end() ? std::string() : found->second;
}

int WsServer::RawRejectedLines() const {
  std::lock_guard lock(state_->mu);
  return state_->raw_rejected_lines;
}

std::size_t WsServer::OpenConnections() const {
  std::lock_guard lock(state_->mu);
  return state_->open_connections;
}

bool WsServer::WaitOpenConnections(std::size_t n, std::chrono::milliseconds limit) {
  // Tests for equality, unlike the other waits, because this count falls as well as rises.
  return state_->Wait(limit, [&] { return state_->open_connections == n; });
}

std::size_t WsServer::MessageCount() const {
  std::lock_guard lock(state_->mu);
  return state_->message_count;
}

bool WsServer::WaitMessages(std::size_t n, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->message_count >= n; });
}

bool WsServer::WaitCloseCodes(std::size_t n, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->close_codes.size() >= n; });
}

std::vector<std::string> WsServer::MessagesOn(std::size_t handshake) const {
  std::lock_guard lock(state_->mu);
  std::vector<std::string> out;
  // The two vectors run in parallel: with messages "a", "b", "c" from connections 0, 1, 0, asking
  // for handshake 0 gives "a" and "c".
  for (std::size_t i = 0; i < state_->messages.size(); ++i) {
    if (state_->message_connections[i] == handshake) out.push_back(state_->messages[i]);
  }
  return out;
}

bool WsServer::WaitHandshakes(std::size_t n, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->handshakes.size() >= n; });
}

void WsServer::RefusePath(const std::string& path, int status) {
  std::lock_guard lock(state_->mu);
  state_->refused_paths.emplace_back(path, status);
}

void WsServer::Hold() {
  base::PostAndWait(state_->io, [s = state_.get()] { s->holding = true; });
}

void WsServer::Release() {
  base::PostAndWait(state_->io, [s = state_.get()] {
    // Cleared first, so later upgrades no longer wait. A cancelled wait resumes through the io
    // context and not inside cancel(), so WaitReleased does not erase from `held` while this loop
    // walks it.
    s->holding = false;
    for (auto* wait : s->held) wait->cancel();
  });
}

void WsServer::SendClose(int code) {
  base::PostAndWait(state_->io, [s = state_.get(), code] {
    for (const auto& l : s->live) s->StartClose(l, code);
  });
}

// Closing the streams makes each session's pending operation fail; the session then takes its own
// entry out of `live`, after this loop is done.
void WsServer::Vanish() {
  base::PostAndWait(state_->io, [s = state_.get()] {
    for (const auto& l : s->live) {
      base::http::ByteStream& stream = l->ws->next_layer();
      // A zero linger makes the close a reset.
      boost::system::error_code ignored;
      stream.tcp()->socket().set_option(asio::socket_base::linger(true, 0), ignored);
      stream.close();
    }
  });
}

bool WsServer::WaitRaw(std::size_t bytes, std::chrono::milliseconds limit) {
  return state_->Wait(limit, [&] { return state_->raw_received.size() >= bytes; });
}

}  // namespace peldor::testing
