/*
 * Runs a blocking OpenSSL server that handles one connection at a time on its own thread. The
 * constructor loads the certificate, opens the listening socket and starts Serve, which accepts a
 * connection and hands it to ServeOne for the handshake, the requests and the answers. Results are
 * kept under mu_, from where the query methods copy them. The destructor ends the thread by
 * shutting down the sockets it may be blocked on.
 */
#include "testing/tls_peer.h"

#include <openssl/ssl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "testing/loopback_listen.h"

namespace peldor::testing {
namespace {

// Accepts whatever certificate a client presents: the peer only records that it came.
int AcceptAny(int, X509_STORE_CTX*) { return 1; }

// Whether `data` holds a request head and its whole Content-Length body.
bool RequestComplete(const std::string& data) {
  // For "POST / HTTP/1.1", then "Content-Length: 5" and the blank line, head_end is 34, so 34 + 4
  // + 5 = 43 bytes make the request complete. Without the header the length stays 0 and the head
  // alone is enough.
  auto head_end = data.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  std::size_t length = 0;
  for (std::size_t pos = 0;
       (pos = data.find("\r\n", pos)) != std::string::npos && pos < head_end;) {
    pos += 2;
    constexpr char kLength[] = "content-length:";
    if (strncasecmp(data.c_str() + pos, kLength, sizeof kLength - 1) == 0) {
      length = std::strtoull(data.c_str() + pos + sizeof kLength - 1, nullptr, 10);
    }
  }
  return data.size() >= head_end + 4 + length;
}

}  // namespace

TlsPeer::TlsPeer(const IssuedCert& cert, std::string answer, AfterAnswer after)
    : answer_(std::move(answer)), after_(after) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, cert.cert_path.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, cert.key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here;
    // SSL_CTX_free accepts null.
    SSL_CTX_free(ctx);
    throw std::runtime_error("TLS peer: cannot load " + cert.cert_path);
  }
  // Without SSL_VERIFY_FAIL_IF_NO_PEER_CERT, a client that presents no certificate still completes
  // the handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptAny);
  // Only TLS 1.2 and earlier let a server ask for a new handshake.
  if (after_ == AfterAnswer::kRenegotiate) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  ctx_ = ctx;
  const LoopbackListen listening = ListenOnLoopback(8);
  fd_ = listening.fd;
  port_ = listening.port;
  thread_ = std::jthread([this] { Serve(); });
}

TlsPeer::~TlsPeer() {
  {
    // Serve checks stopping_ and sets conn_ under the same lock, so a connection accepted around
    // now is either shut down here or closed by Serve before it is served.
    std::lock_guard lock(mu_);
    stopping_ = true;
    if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
  }
  ::shutdown(fd_, SHUT_RDWR);
  // The listening descriptor and the context are released only after the join, because Serve uses
  // both until it returns.
  thread_.join();
  ::close(fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsPeer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<TlsHandshake> TlsPeer::Handshakes() const {
  std::lock_guard lock(mu_);
  return handshakes_;
}

int TlsPeer::Renegotiated() const {
  std::lock_guard lock(mu_);
  return renegotiated_;
}

std::vector<TlsHandshake> TlsPeer::WaitForHandshakes(std::size_t n) const {
  std::unique_lock lock(mu_);
  recorded_.wait_for(lock, std::chrono::seconds(30), [&] { return handshakes_.size() >= n; });
  return handshakes_;
}

void TlsPeer::Serve() {
  // A client that has gone makes a write fail here rather than raise SIGPIPE in the test.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        ::close(conn);
        return;
      }
      conn_ = conn;
    }
    ServeOne(conn);
    // Clearing conn_ and closing the socket under one lock keeps the destructor from shutting down
    // a descriptor number that has since been reused.
    std::lock_guard lock(mu_);
    conn_ = -1;
    ::close(conn);
  }
}

void TlsPeer::ServeOne(int conn) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(static_cast<SSL_CTX*>(ctx_)), SSL_free);
  SSL_set_fd(ssl.get(), conn);
  TlsHandshake handshake;
  handshake.completed = SSL_accept(ssl.get()) == 1;
  if (handshake.completed) {
    X509* presented = SSL_get1_peer_certificate(ssl.get());
    handshake.client_certificate = presented != nullptr;
    X509_free(presented);
  }
  {
    std::lock_guard lock(mu_);
    handshakes_.push_back(handshake);
    recorded_.notify_all();
  }
  if (!handshake.completed) return;
  for (bool first = true;; first = false) {
    std::string request;
    char buf[4096];
    while (!RequestComplete(request)) {
      int n = SSL_read(ssl.get(), buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // On a server, SSL_do_handshake after SSL_renegotiate only sends the request for a handshake;
    // the handshake itself runs inside the SSL_read calls of the next round. Three requests on one
    // connection therefore raise renegotiated_ by two at most.
    if (after_ == AfterAnswer::kRenegotiate) {
      // The handshake asked for before the last answer ran while this request was read.
      if (!first && SSL_renegotiate_pending(ssl.get()) == 0) {
        std::lock_guard lock(mu_);
        ++renegotiated_;
      }
      // Asked for ahead of the answer, so the client meets the request while it reads.
      if (SSL_renegotiate(ssl.get()) != 1 || SSL_do_handshake(ssl.get()) != 1) return;
    }
    std::size_t sent = 0;
    while (sent < answer_.size()) {
      int n = SSL_write(ssl.get(), answer_.data() + sent, static_cast<int>(answer_.size() - sent));
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    if (after_ == AfterAnswer::kClose) break;
  }
  // Sends close_notify, so the client can tell a finished answer from a truncated one.
  SSL_shutdown(ssl.get());
}

}  // namespace peldor::testing
