#include "testing/mute_pg_server.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "testing/send_all.h"

namespace peldor::testing {
namespace {

// The codes of the messages a client may open a connection with instead of a start-up message.
constexpr uint32_t kCancelRequest = 80877102;
constexpr uint32_t kSslRequest = 80877103;
constexpr uint32_t kGssEncRequest = 80877104;

bool readFull(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t got = read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

void appendInt32(std::string& out, uint32_t v) {
  const uint32_t be = htonl(v);
  out.append(reinterpret_cast<const char*>(&be), 4);
}

// One message without a type byte: its length (itself included) and its body. The body's first
// four bytes are the protocol version or the request code.
bool readUntyped(int fd, uint32_t& code) {
  uint32_t len = 0;
  if (!readFull(fd, &len, 4)) return false;
  len = ntohl(len);
  if (len < 8 || len > 10000) return false;
  std::string body(len - 4, '\0');
  if (!readFull(fd, body.data(), body.size())) return false;
  uint32_t be = 0;
  body.copy(reinterpret_cast<char*>(&be), 4);
  code = ntohl(be);
  return true;
}

}  // namespace

MutePgServer::MutePgServer(bool hangOnCancel)
    : hangOnCancel_(hangOnCancel), server_([this](int fd) { serve(fd); }) {}

void MutePgServer::serve(int fd) {
  uint32_t code = 0;
  if (!readUntyped(fd, code)) return;
  while (code == kSslRequest || code == kGssEncRequest) {
    if (!SendAll(fd, "N") || !readUntyped(fd, code)) return;
  }
  if (code == kCancelRequest) {
    // Done with it, as a server is: returning ends the connection.
    if (!hangOnCancel_) return;
  } else {
    std::string reply;
    reply += 'R';  // AuthenticationOk
    appendInt32(reply, 8);
    appendInt32(reply, 0);
    reply += 'K';  // BackendKeyData
    appendInt32(reply, 12);
    appendInt32(reply, 4242);
    appendInt32(reply, 1717);
    reply += 'Z';  // ReadyForQuery, idle
    appendInt32(reply, 5);
    reply += 'I';
    if (!SendAll(fd, reply)) return;
    handshakes_.fetch_add(1);
  }
  std::array<char, 4096> sink;
  while (read(fd, sink.data(), sink.size()) > 0) {
  }
}

}  // namespace peldor::testing
