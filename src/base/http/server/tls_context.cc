/*
 * Builds the OpenSSL server context for HTTPS listeners and answers, per connection, which
 * protocol was agreed. The context is configured in steps, and the first failing step ends the
 * build with an error. Client CA loading is one routine shared by the real build and by a check
 * that discards its context. ALPN selection runs later, during each handshake, through a callback
 * registered on the context.
 */
#include "base/http/server/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

namespace peldor::base::http {
namespace {

// Takes the oldest queued OpenSSL error and drops the rest, so a later failure on this thread
// cannot report a stale one. With an empty queue the result is just `what`.
std::string OpenSslError(const std::string& what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return what + ": " + text;
}

// The application protocols in the server's order of preference: a client that offers both gets
// HTTP/1.1, and only one that offers "h2" alone gets HTTP/2. A client that offers neither fails
// the negotiation.
int SelectAlpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
               unsigned int inlen, void*) {
  for (std::string_view protocol : {kAlpnHttp11, kAlpnH2}) {
    for (unsigned int i = 0; i < inlen;) {
      unsigned int n = in[i];
      // Each entry is a length byte followed by that many characters. For the bytes 2, 'h', '2',
      // inlen is 3 and 0 + 1 + 2 fits; a length byte of 3 would run past the end and stop the
      // scan.
      if (i + 1 + n > inlen) break;
      if (std::string_view(reinterpret_cast<const char*>(in + i + 1), n) == protocol) {
        *out = in + i + 1;
        *outlen = static_cast<unsigned char>(n);
        return SSL_TLSEXT_ERR_OK;
      }
      i += 1 + n;
    }
  }
  return SSL_TLSEXT_ERR_ALERT_FATAL;
}

Error LoadClientCas(SSL_CTX* ctx, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error::New("open " + file + ": cannot read file");
  std::stringstream text;
  text << in.rdbuf();
  std::string pem = text.str();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  X509_STORE* store = X509_STORE_new();
  STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
  int count = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    // The store takes its own reference and the name is duplicated, so the certificate can be
    // freed here.
    X509_STORE_add_cert(store, cert);
    sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(cert)));
    X509_free(cert);
    ++count;
  }
  // Reading past the last certificate queues an error even on success; left there, it could
  // surface in a later OpenSslError.
  ERR_clear_error();
  if (count == 0) {
    X509_STORE_free(store);
    sk_X509_NAME_pop_free(names, X509_NAME_free);
    return Error::New("cannot parse CA certificate");
  }
  // From here the context owns both the store and the names, so only the earlier return frees them
  // by hand.
  SSL_CTX_set_cert_store(ctx, store);
  SSL_CTX_set_client_CA_list(ctx, names);
  // SSL_VERIFY_PEER alone would still accept a client that sends no certificate.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  return {};
}

}  // namespace

Result<SSL_CTX*> NewServerTlsContext(const TlsSettings& settings) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()),
                                                        SSL_CTX_free);
  if (!ctx) return {nullptr, Error::New(OpenSslError("TLS context"))};
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(ctx.get(), SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  // The cipher list governs TLS 1.2 only; TLS 1.3 suites keep the library's defaults.
  if (SSL_CTX_set1_groups_list(ctx.get(), "P-256") != 1 ||
      SSL_CTX_set_cipher_list(ctx.get(), kServerCipherList) != 1) {
    return {nullptr, Error::New(OpenSslError("TLS parameters"))};
  }
  SSL_CTX_set_alpn_select_cb(ctx.get(), SelectAlpn, nullptr);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), settings.certificate_file.c_str()) != 1) {
    return {nullptr, Error::New(OpenSslError("load certificate " + settings.certificate_file))};
  }
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), settings.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    return {nullptr, Error::New(OpenSslError("load key " + settings.key_file))};
  }
  if (SSL_CTX_check_private_key(ctx.get()) != 1) {
    return {nullptr, Error::New(OpenSslError("certificate and key do not match"))};
  }
  if (!settings.client_ca_file.empty()) {
    if (Error err = LoadClientCas(ctx.get(), settings.client_ca_file)) return {nullptr, err};
  }
  // Gives up ownership to the caller; on the error returns the unique_ptr frees the context.
  return {ctx.release(), {}};
}

bool NegotiatedH2(SSL* ssl) {
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  // Without a negotiated protocol the length is 0, so the comparison yields false.
  SSL_get0_alpn_selected(ssl, &protocol, &length);
  return std::string_view(reinterpret_cast<const char*>(protocol), length) == kAlpnH2;
}

Error ReadClientCaFile(const std::string& file) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()),
                                                        SSL_CTX_free);
  if (!ctx) return Error::New(OpenSslError("TLS context"));
  return LoadClientCas(ctx.get(), file);
}

}  // namespace peldor::base::http
