// The TLS settings of the service's HTTPS listeners: TLS 1.2 and later, key exchange on curve
// P-256 only, the ECDHE AEAD suites in the server's order, ALPN "http/1.1" then "h2" in the
// server's order (so only a client that offers "h2" alone gets HTTP/2), and client certificates
// required against a CA file when one is given.
#pragma once

#include <openssl/ssl.h>

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/server/server.h"

namespace peldor::base::http {

// The TLS 1.2 suites, in the server's order of preference.
inline constexpr const char* kServerCipherList =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

inline constexpr std::string_view kAlpnHttp11 = "http/1.1";
inline constexpr std::string_view kAlpnH2 = "h2";

// A new server context (owned by the caller, free with SSL_CTX_free) or the reason it cannot be
// made: a file that cannot be read, a key that does not match, a CA file without certificates
// ("cannot parse CA certificate").
Result<SSL_CTX*> NewServerTlsContext(const TlsSettings& settings);

// True when the handshake of `ssl` chose HTTP/2.
bool NegotiatedH2(SSL* ssl);

// Reads a CA file of client-certificate authorities as NewServerTlsContext does, to report its
// error where no context is made: the file that cannot be read, or "cannot parse CA certificate".
Error ReadClientCaFile(const std::string& file);

}  // namespace peldor::base::http
