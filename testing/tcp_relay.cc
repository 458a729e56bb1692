/*
 * Joins each accepted client to a new connection to the target port and copies bytes both ways in
 * one poll loop. The upstream socket is registered with the same server that holds the client.
 */
#include "testing/tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "testing/send_all.h"

namespace peldor::testing {
namespace {

// Copies what one side sent to the other; false when either side is done.
bool copyOnce(int from, int to) {
  std::array<char, 16384> buf;
  const ssize_t n = read(from, buf.data(), buf.size());
  if (n <= 0) return false;
  return SendAll(to, std::string_view(buf.data(), static_cast<size_t>(n)));
}

}  // namespace

TcpRelay::TcpRelay(int targetPort)
    : target_(targetPort), server_([this](int client) { relay(client); }) {}

void TcpRelay::Pause() {
  // Set before the cut, so a client that reaches relay afterwards is turned away.
  paused_ = true;
  server_.CutAll();
}

void TcpRelay::relay(int client) {
  if (paused_) return;
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server < 0) return;
  // Once tracked, the socket is no longer closed here, only shut down at the end.
  if (!server_.Track(server)) {
    close(server);
    return;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(target_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
  std::array<pollfd, 2> fds{pollfd{client, POLLIN, 0}, pollfd{server, POLLIN, 0}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) break;
    // Hang-ups and errors also set revents; the read then fails or returns 0, which ends both
    // directions.
    if (fds[0].revents != 0 && !copyOnce(client, server)) break;
    if (fds[1].revents != 0 && !copyOnce(server, client)) break;
  }
  shutdown(server, SHUT_RDWR);
}

}  // namespace peldor::testing
