// A TLS listener on loopback, written on OpenSSL alone, that asks every client for a certificate
// without requiring one and records, for each handshake, whether it completed and whether the
// client presented a certificate: what a test of a client's handshakes needs to see, which the
// HTTP engine's listeners (a client certificate required or not asked for) cannot show. After a
// completed handshake it reads one HTTP request (head and Content-Length body), sends the fixed
// answer and closes the connection; or, asked to, it speaks TLS 1.2, asks the client for a new
// handshake ahead of each answer and keeps the connection for further requests.
//
// Serves one connection at a time on its own thread; Handshakes is safe from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/tls_ca.h"

namespace peldor::testing {

struct TlsHandshake {
  bool completed = false;
  bool client_certificate = false;
};

enum class AfterAnswer { kClose, kRenegotiate };

class TlsPeer {
 public:
  // Serves with `cert` (its file holds the chain it sends) and answers every request with
  // `answer`, a whole HTTP response.
  TlsPeer(const IssuedCert& cert, std::string answer, AfterAnswer after = AfterAnswer::kClose);
  ~TlsPeer();
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port><path>".
  std::string Url(const std::string& path = "/") const;
  std::vector<TlsHandshake> Handshakes() const;
  // The handshakes once there are `n` of them (a failed one is recorded when the peer has seen
  // the client give up, which may be after the client has returned), or after 30 seconds
  // whatever there is.
  std::vector<TlsHandshake> WaitForHandshakes(std::size_t n) const;
  // With AfterAnswer::kRenegotiate: the requests read on a connection after the client made the
  // new handshake asked for.
  int Renegotiated() const;

 private:
  void Serve();
  void ServeOne(int conn);

  void* ctx_ = nullptr;  // SSL_CTX*, kept out of the header
  const std::string answer_;
  const AfterAnswer after_;
  int fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable recorded_;
  int conn_ = -1;  // the connection being served, shut down by the destructor
  bool stopping_ = false;
  std::vector<TlsHandshake> handshakes_;
  int renegotiated_ = 0;
  std::jthread thread_;
};

}  // namespace peldor::testing
