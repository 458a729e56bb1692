// Fetching a host's certificate from its TLS endpoint: one TCP connection and a TLS handshake,
// nothing sent after it. The connection blocks the caller; the end of the caller's context shuts
// the socket, which ends a connect or handshake in progress.
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "base/http/client/chain_check.h"
#include "torvane/object/host_certificate_info.h"

namespace peldor::torvane::object {
namespace {

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct PeerX509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// The last OpenSSL error of this thread as text, the queue cleared.
std::string OpenSslError() {
  // Peeks at the newest entry, the one nearest to the failing call, before the whole queue is
  // dropped; older entries are lost on purpose so that they cannot show up in a later message.
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  // An empty queue after a failed call means OpenSSL itself had nothing to report, as when the
  // peer closes the connection during the handshake.
  if (code == 0) return "connection closed";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// A connected TCP socket, closed with the object.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  // The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    // -1 stands for no descriptor, which covers a moved-from object and a failed ::socket call
    // alike.
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Shuts the socket when the context ends, until the object goes.
class ShutOnDone {
 public:
  // The callback holds the bare descriptor number, so the socket must outlive this object. Declare
  // it after the Socket: locals are destroyed in reverse, and Stop then runs before the close.
  ShutOnDone(const base::Context& ctx, int fd)
      : done_(ctx.OnDone([fd] { ::shutdown(fd, SHUT_RDWR); })) {}
  ~ShutOnDone() { std::ignore = done_.Stop(); }  // true or false: either way it is over
  ShutOnDone(const ShutOnDone&) = delete;
  ShutOnDone& operator=(const ShutOnDone&) = delete;

 private:
  base::DoneCallback done_;
};

// Resolves the host and tries its addresses in the resolver's order until one connects. The error
// carries the reason of the last attempt only, or "no address" when the list was empty.
base::Result<Socket> Dial(const base::Context& ctx, const std::string& host,
                          const std::string& port, const std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list each address once per type, and the loop would
  // try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // getaddrinfo returns codes of its own, hence gai_strerror here and strerror for the socket
  // calls below.
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    return {{},
            base::Error::New("dial tcp " + address + ": lookup " + host + ": " + gai_strerror(rc))};
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  std::string last = "no address";
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
    Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (s.fd() < 0) {
      last = std::strerror(errno);
      continue;
    }
    ShutOnDone shut(ctx, s.fd());
    // A connect that succeeds just as the context ends still counts as failed, because the
    // callback may already have shut the socket.
    if (::connect(s.fd(), ai->ai_addr, ai->ai_addrlen) == 0 && !ctx.Err())
      return {std::move(s), {}};
    // A connect cut short by the shutdown leaves some socket error in errno; the context's own
    // error says why it really ended.
    last = ctx.Err() ? ctx.Err().Text() : std::strerror(errno);
  }
  return {{}, base::Error::New("dial tcp " + address + ": " + last)};
}

// Loads the settings' authorities, identity and verification into `ctx`.
base::Error Configure(SSL_CTX* ctx, const base::http::ClientTlsConfig& tls) {
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (tls.insecure_skip_verify) {
    // On the client side this lets the handshake complete whatever the peer's certificate is,
    // which the second connection of FromURL depends on.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (tls.roots == base::http::RootsMode::kSystem) {
      SSL_CTX_set_default_verify_paths(ctx);
    } else {
      // A new store starts empty. With kPem it receives the given certificates; with a mode other
      // than kSystem and kPem it stays empty, so that no authority is trusted.
      X509_STORE* store = X509_STORE_new();
      if (tls.roots == base::http::RootsMode::kPem) {
        BIO* bio = BIO_new_mem_buf(tls.roots_pem.data(), static_cast<int>(tls.roots_pem.size()));
        while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
          X509_STORE_add_cert(store, cert);
          // The store took its own reference, so this one has to be released.
          X509_free(cert);
        }
        BIO_free(bio);
        // The read that ends the loop leaves an error in the queue; left there, it could be
        // reported as the cause of a later failure.
        ERR_clear_error();
      }
      // The context takes over the store, which must therefore not be freed here.
      SSL_CTX_set_cert_store(ctx, store);
    }
  }
  if (tls.certificate && !base::http::UseClientCertificate(ctx, *tls.certificate)) {
    return base::Error::New("tls: client certificate: " + OpenSslError());
  }
  return {};
}

// The verify callback of a verifying handshake: every failure of the chain noted in the
// handshake's ChainCheck, so an expired certificate is told apart from an unknown authority even
// when OpenSSL meets the authority first (a self-signed certificate).
int NoteFailures(int preverify_ok, X509_STORE_CTX* store) {
  // OpenSSL hands the callback only the store context; the SSL object is reached through its ex
  // data, and the ChainCheck through the app data that Connect sets before the handshake.
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = static_cast<base::http::ChainCheck*>(SSL_get_app_data(ssl));
  return check == nullptr ? 0 : check->OnVerify(preverify_ok, store);
}

// How a handshake ended.
struct Handshake {
  std::shared_ptr<const X509Certificate> leaf;  // the peer's first certificate
  base::Error err;
  bool verification = false;  // err is an unknown authority or a name mismatch
};

// Runs one connection from settings to parsed leaf. Settings come first, so a bad client
// certificate fails before any network traffic. On failure leaf is null and err is set;
// verification is true just for the two verdicts after which FromURL connects again.
Handshake Connect(const base::Context& ctx, const std::string& host, const std::string& port,
                  const std::string& address, const base::http::ClientTlsConfig& tls) {
  std::unique_ptr<SSL_CTX, SslCtxFree> ssl_ctx(SSL_CTX_new(TLS_client_method()));
  if (!ssl_ctx) return {nullptr, base::Error::New("tls: " + OpenSslError())};
  if (base::Error err = Configure(ssl_ctx.get(), tls)) return {nullptr, err};
  auto [sock, dial_err] = Dial(ctx, host, port, address);
  if (dial_err) return {nullptr, dial_err};
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ssl_ctx.get()));
  SSL_set_fd(ssl.get(), sock.fd());
  const bool ip = base::http::IsIpLiteral(host);
  // Server name indication carries DNS names only, so an IP literal is not sent. SSL_ctrl copies
  // the name; the cast merely satisfies its untyped parameter.
  if (!ip) {
    SSL_ctrl(ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             const_cast<char*>(host.c_str()));
  }
  base::http::ChainCheck check;
  if (!tls.insecure_skip_verify) {
    SSL_set_app_data(ssl.get(), &check);
    // Replaces the callback-less setting from Configure for this connection, so that chain
    // failures reach the ChainCheck.
    SSL_set_verify(ssl.get(), SSL_VERIFY_PEER, NoteFailures);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    // An address is matched against the certificate's IP entries and a name against its DNS names,
    // so the two need different calls.
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
  }
  ShutOnDone shut(ctx, sock.fd());
  const bool connected = SSL_connect(ssl.get()) == 1;
  // The shutdown surfaces in OpenSSL as a plain I/O failure, so the context's error is returned
  // before the verdict is looked at.
  if (!connected && ctx.Err()) return {nullptr, ctx.Err()};
  switch (check.Result()) {
    case base::http::ChainCheck::Verdict::kVerified:
      // The chain gave no complaint, so a failure here lies elsewhere in the handshake, such as a
      // protocol mismatch or a closed connection.
      if (!connected) {
        return {nullptr,
                base::Error::New("tls: handshake with " + address + ": " + OpenSslError())};
      }
      break;
    case base::http::ChainCheck::Verdict::kUntrusted:
      ERR_clear_error();
      // The trailing true sets verification, which tells FromURL to keep this error in Err and
      // fetch the certificate again.
      return {nullptr, base::Error::New("x509: certificate signed by unknown authority"), true};
    case base::http::ChainCheck::Verdict::kMisnamed:
      ERR_clear_error();
      return {nullptr, base::Error::New("x509: certificate is not valid for " + host), true};
    case base::http::ChainCheck::Verdict::kRefused:
      ERR_clear_error();
      // Verification stays false here, so FromURL returns this error and makes no second
      // connection; an expired certificate ends this way.
      return {nullptr, base::Error::New(std::string("tls: failed to verify certificate: x509: ") +
                                        X509_verify_cert_error_string(check.Reported()))};
  }
  // This call returns a reference of the caller's own, which the unique_ptr releases.
  std::unique_ptr<X509, PeerX509Free> peer(SSL_get1_peer_certificate(ssl.get()));
  SSL_shutdown(ssl.get());
  if (!peer) return {nullptr, base::Error::New("tls: " + address + " presented no certificate")};
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself. ParseDer copies the bytes, so the
  // buffer can be freed right after it.
  int n = i2d_X509(peer.get(), &der);
  if (n <= 0) return {nullptr, base::Error::New("tls: " + OpenSslError())};
  auto [cert, parse_err] =
      X509Certificate::ParseDer(std::string_view(reinterpret_cast<char*>(der), n));
  OPENSSL_free(der);
  return {std::move(cert), parse_err};
}

}  // namespace

base::Result<std::string> CertificateAddress(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) {
    return {{},
            base::Error::New("parse \"" + std::string(url) + "\": " + parsed.error().message())};
  }
  std::string address(parsed->encoded_host_and_port());
  const std::size_t colon = address.rfind(':');
  const std::size_t bracket = address.rfind(']');
  // A colon before the closing bracket belongs to the IPv6 literal. In "[::1]" the last colon is
  // at 2 and the bracket at 4, so ":443" is added; in "[::1]:9443" the colon at 5 follows the
  // bracket and the address stays.
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    address += ":443";
  }
  return {std::move(address), {}};
}

base::Error HostCertificateInfo::FromURL(const base::Context& ctx, std::string_view url,
                                         const base::http::ClientTlsConfig* tls) {
  auto [address, err] = CertificateAddress(url);
  if (err) return err;
  // CertificateAddress always leaves a port separator, so the search cannot fail. "[::1]:9443"
  // splits into "[::1]" and "9443", and the brackets go because the resolver and the address check
  // take the bare literal.
  const std::size_t colon = address.rfind(':');
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = address.substr(colon + 1);

  Handshake first = Connect(ctx, host, port, address, tls ? *tls : base::http::ClientTlsConfig{});
  if (first.err && !first.verification) return first.err;
  if (!first.err) {
    // Set before FromCertificate, which would otherwise turn an empty Status into "unknown".
    Status = "good";
    FromCertificate(std::move(first.leaf));
    return {};
  }
  Err = first.err;
  // Starts from default settings and not from the caller's; only the verification flag is changed.
  base::http::ClientTlsConfig unverified;
  unverified.insecure_skip_verify = true;
  Handshake second = Connect(ctx, host, port, address, unverified);
  if (second.err) return second.err;
  FromCertificate(std::move(second.leaf));
  return {};
}

}  // namespace peldor::torvane::object
