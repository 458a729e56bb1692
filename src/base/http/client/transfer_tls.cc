// TLS of a transfer: the roots it trusts, its client certificate, and the thumbprint pin that may
// accept a peer the usual verification refuses only for its authority or its name, looked up for
// the host of the connection that failed.
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/http/client/thumbprint.h"
#include "base/http/client/transfer.h"

namespace peldor::base::http::transfer {
namespace {

Transfer* TransferOf(X509_STORE_CTX* store) {
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  return static_cast<Transfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

// The first handshake of a pinned peer: the usual checks, every failure noted.
int VerifyChain(int preverify_ok, X509_STORE_CTX* store) {
  Transfer* t = TransferOf(store);
  return t == nullptr ? 0 : t->chain.OnVerify(preverify_ok, store);
}

// The second handshake: nothing verified but the leaf's thumbprint. The leaf is looked at by
// OpenSSL's last call, whatever it found before.
int VerifyThumbprint(int, X509_STORE_CTX* store) {
  Transfer* t = TransferOf(store);
  if (t == nullptr) return 0;
  if (X509_STORE_CTX_get_error_depth(store) > 0) return 1;
  X509* leaf = X509_STORE_CTX_get_current_cert(store);
  unsigned char* der = nullptr;
  int n = i2d_X509(leaf, &der);
  std::string thumb = n > 0 ? ThumbprintSHA1(std::string_view(reinterpret_cast<char*>(der),
                                                              static_cast<std::size_t>(n)))
                            : "";
  OPENSSL_free(der);
  if (!thumb.empty() && thumb == t->pin) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  t->pin_mismatch = true;
  X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
  return 0;
}

// libcurl makes a context for every connection; it gets the client's shared store instead of
// loading the authorities itself, and gives the buffers of an idle connection back.
CURLcode SetUpSslContext(CURL*, void* ssl_ctx, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set1_cert_store(ctx, t->trust.get());
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  // The peer is checked once, by this transfer: a new handshake asked for later, while the
  // connection serves another request (this transfer long gone), could bring a certificate that
  // nobody checks against the host.
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  if (t->thumbprint == nullptr) return CURLE_OK;
  SSL_CTX_set_app_data(ctx, t);
  if (t->second_handshake) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyThumbprint);
    return CURLE_OK;
  }
  t->chain = ChainCheck();
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  if (IsIpLiteral(t->host)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, t->host.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, t->host.c_str(), t->host.size());
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyChain);
  // libcurl is not told of the client certificate, so the connections of both handshakes look
  // alike to it and either can serve later requests.
  if (t->tls->certificate && !UseClientCertificate(ctx, *t->tls->certificate)) {
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

}  // namespace

std::pair<std::string, std::string> HostPort(std::string_view url) {
  auto sep = url.find("://");
  std::string scheme(url.substr(0, sep == std::string_view::npos ? 0 : sep));
  std::string_view rest = sep == std::string_view::npos ? url : url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host, port;
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = std::string(rest.substr(0, colon));
    port = std::string(rest.substr(colon + 1));
  } else {
    host = std::string(rest);
  }
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return {host, port};
}

void SetUpTls(Transfer& t, const std::function<std::string(std::string_view)>& thumbprint) {
  CURL* e = t.easy;
  const ClientTlsConfig& tls = *t.tls;
  if (tls.insecure_skip_verify) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  } else if (thumbprint) {
    t.thumbprint = &thumbprint;
    // The name is checked by the first handshake's verification, whose failure the second
    // handshake may overrule.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    // A resumed session skips the verification: every connection proves itself.
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  }
  // The authorities come with the shared store (SetUpSslContext). libcurl would otherwise load
  // its bundle into every connection's store, even into the one set up here, since it does so
  // after the context callback; and with no bundle, it would put the first connection's store
  // in place of every later one's.
  curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, SetUpSslContext);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
  // With a thumbprint hook the client certificate is set in SetUpSslContext.
  if (tls.certificate && t.thumbprint == nullptr) {
    curl_blob cert{const_cast<char*>(tls.certificate->cert_pem.data()),
                   tls.certificate->cert_pem.size(), CURL_BLOB_COPY};
    curl_blob key{const_cast<char*>(tls.certificate->key_pem.data()),
                  tls.certificate->key_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &cert);
    curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(e, CURLOPT_SSLKEY_BLOB, &key);
    curl_easy_setopt(e, CURLOPT_SSLKEYTYPE, "PEM");
  }
  StartHopTls(t);
}

void StartHopTls(Transfer& t) {
  if (t.thumbprint == nullptr) return;
  t.host = HostPort(t.url).first;
  t.chain = ChainCheck();
  t.second_handshake = false;
}

bool PrepareSecondHandshake(Transfer& t) {
  if (t.thumbprint == nullptr || t.second_handshake) return false;
  ChainCheck::Verdict verdict = t.chain.Result();
  if (verdict != ChainCheck::Verdict::kUntrusted && verdict != ChainCheck::Verdict::kMisnamed) {
    return false;
  }
  auto [host, port] = HostPort(t.url);
  bool v6 = host.find(':') != std::string::npos;
  t.peer = (v6 ? "[" + host + "]" : host) + ":" + port;
  t.pin = (*t.thumbprint)(t.peer);
  if (t.pin.empty()) return false;
  t.second_handshake = true;
  t.errbuf[0] = '\0';
  return true;
}

}  // namespace peldor::base::http::transfer
