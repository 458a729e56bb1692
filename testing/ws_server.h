// A loopback websocket peer for client tests: it echoes text messages and records them, can
// insist on an "Authorization" value (answering 401 otherwise), can refuse upgrades on chosen
// paths, hold new upgrades until released, and send a close message to every open connection on
// demand, or drop them all with a reset; it can serve over TLS, and in raw
// mode answers the upgrade itself, sends raw bytes straight after the 101 response, checks the
// client's first line, sends more bytes once that line passed, and records the raw bytes it
// receives (the way a peer that only uses the handshake to open a byte stream behaves). It counts
// its open connections, so a test sees a client's close. Listens on 127.0.0.1 on a port the
// system picks.
//
// Safe to query from any thread while it runs; stops and joins its thread on destruction.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/tls_ca.h"

namespace peldor::testing {

struct WsServerOptions {
  // PEM files of the server certificate and key; empty serves plain ws.
  std::string cert_path;
  std::string key_path;
  // When not empty, a handshake whose "Authorization" header differs gets 401.
  std::string required_authorization;
  // Off: text messages are counted but neither kept nor echoed (a sink for benchmarks).
  bool echo_and_keep = true;
  // Raw mode: no websocket messages after the handshake, only bytes.
  bool raw = false;
  // Sent in the same write as the 101 response in raw mode.
  std::string raw_greeting;
  // Raw mode: the client's first line (without its CR LF) must pass this check, else the
  // connection is closed; none accepts any line.
  std::function<bool(std::string_view line)> raw_first_line_check;
  // Raw mode: sent once the client's first line has arrived and passed.
  std::string raw_after_first_line;
  // Raw mode: what the connection of the handshake with index i is sent instead of
  // raw_after_first_line; connections past the list are sent raw_after_first_line.
  std::vector<std::string> raw_after_first_line_on;
};

// Options that serve wss with `cert` and its key, and nothing else set.
WsServerOptions ServingTls(const IssuedCert& cert);

// What the server saw of one opening handshake.
struct WsHandshake {
  std::string target;
  std::string offered_extensions;  // the request's Sec-WebSocket-Extensions, "" when none
  std::vector<std::pair<std::string, std::string>> headers;
};

class WsServer {
 public:
  explicit WsServer(WsServerOptions options = {});
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  int Port() const;
  // "ws://127.0.0.1:<port><path>" or "wss://..." when serving TLS.
  std::string Url(const std::string& path = "/") const;

  std::vector<WsHandshake> Handshakes() const;
  // Text messages received, in order.
  std::vector<std::string> Messages() const;
  std::size_t MessageCount() const;
  // The text messages received on the connection of the handshake with that index.
  std::vector<std::string> MessagesOn(std::size_t handshake) const;
  // Close codes received from clients, in order.
  std::vector<int> CloseCodes() const;
  // Raw bytes received (raw mode), all connections together.
  std::string RawReceived() const;
  // Raw bytes received on the connection of the handshake with that index.
  std::string RawReceivedOn(std::size_t handshake) const;
  // Raw mode: first lines that failed raw_first_line_check.
  int RawRejectedLines() const;
  // Connections accepted and not yet ended (an ended one was closed by either side).
  std::size_t OpenConnections() const;

  // The waits' bound: what another thread brings about may take long on a loaded machine (as
  // testing::Eventually allows for), and a wait that holds ends as soon as it holds.
  static constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(120);
  // Waits until `n` messages (or close codes, or raw bytes) have arrived; false on time-out.
  bool WaitMessages(std::size_t n, std::chrono::milliseconds limit = kWaitLimit);
  bool WaitCloseCodes(std::size_t n, std::chrono::milliseconds limit = kWaitLimit);
  bool WaitRaw(std::size_t bytes, std::chrono::milliseconds limit = kWaitLimit);
  // Waits until exactly `n` connections are open.
  bool WaitOpenConnections(std::size_t n, std::chrono::milliseconds limit = kWaitLimit);
  // Waits until `n` handshakes have arrived (accepted, refused or held); false on time-out.
  bool WaitHandshakes(std::size_t n, std::chrono::milliseconds limit = kWaitLimit);

  // Upgrades whose target starts with `path` are answered with `status` from now on, before
  // and instead of any authorization check.
  void RefusePath(const std::string& path, int status = 503);
  // New upgrades wait unanswered until Release, which answers them and stops holding.
  void Hold();
  void Release();
  // Sends a close message with `code` on every open websocket connection.
  void SendClose(int code = 1000);
  // Resets every open websocket connection at once, without a close message, as a peer that
  // vanished: the client's next read fails, and so does any write after it.
  void Vanish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace peldor::testing
