/*
 * Accepts one connection on a background thread, gathers its bytes until the request is whole or
 * the peer stops sending, then sends a fixed 201 answer. The first byte past the head fulfils the
 * promise behind the future that tests wait on.
 */
#include "testing/raw_http_peer.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "testing/loopback_listen.h"
#include "testing/send_all.h"

namespace peldor::testing {
namespace {

// Whether `data`, a request whose head ends at `head_end`, holds its whole body.
bool BodyComplete(const std::string& data, std::size_t head_end) {
  std::string head = data.substr(0, head_end);
  // The blank line that ends the head takes four bytes: with head_end 40 and 49 bytes read, 5 body
  // bytes have arrived.
  std::size_t body = data.size() - (head_end + 4);
  for (std::size_t pos = 0; (pos = head.find("\r\n", pos)) != std::string::npos;) {
    pos += 2;
    constexpr char kLength[] = "content-length:";
    if (strncasecmp(head.c_str() + pos, kLength, sizeof kLength - 1) == 0) {
      return body >= std::strtoull(head.c_str() + pos + sizeof kLength - 1, nullptr, 10);
    }
  }
  // Searching from head_end, not past it, lets the blank line's own CRLF match, so a chunked body
  // without data also counts as complete.
  return data.find("\r\n0\r\n\r\n", head_end) != std::string::npos;
}

}  // namespace

RawHttpPeer::RawHttpPeer() {
  const LoopbackListen listening = ListenOnLoopback(1);
  fd_ = listening.fd;
  port_ = listening.port;
  thread_ = std::jthread([this] { Serve(); });
}

RawHttpPeer::~RawHttpPeer() {
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
}

std::string RawHttpPeer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void RawHttpPeer::Serve() {
  int conn = ::accept(fd_, nullptr, nullptr);
  if (conn < 0) return;
  std::string data;
  bool signalled = false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(conn, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    auto head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    // A promise can be set only once, and later reads pass the size test again.
    if (!signalled && data.size() > head_end + 4) {
      signalled = true;
      first_promise_.set_value();
    }
    if (BodyComplete(data, head_end)) break;
  }
  SendAll(conn, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  ::close(conn);
}

}  // namespace peldor::testing
