// The pieces of the "SIGN" login: the compressed token, the nonce, the text a login signs, its
// signature and the "Authorization" header fields that carry them. Pure functions apart from
// the clock and the random source; safe from any thread.
#pragma once

#include <openssl/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/crypto/digest.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"

namespace peldor::sltservices {

// The longest piece of the token one header field carries.
inline constexpr std::size_t kTokenChunkSize = 4064;

// The token gzipped and encoded in standard base64 without padding.
base::Result<std::string> getCompressedBase64Token(std::string_view token);

// "<Unix milliseconds>:<random integer in [0, 2^63 - 1)>".
base::Result<std::string> generateDWIXNonce();

// Six lines, each ended by "\n": the nonce, the method, the escaped path with "?" and the raw
// query when there is one, the host in lower case without brackets, the port (empty when the
// address has none) and the 32 raw bytes of `bodyHash`.
std::string formatRequestParts(std::string_view nonce, const base::http::ClientRequest& request,
                               const base::crypto::SHA256Digest& bodyHash);

// The RSASSA-PKCS1-v1_5 SHA-256 signature of formatRequestParts, in standard base64 without
// padding. Signs with `key` itself, so a key wiped after a login can sign no more.
base::Result<std::string> getSignature(RSA* key, std::string_view nonce,
                                       const base::http::ClientRequest& request,
                                       const base::crypto::SHA256Digest& bodyHash);

// The "Authorization" field values, in order: the token in pieces of kTokenChunkSize
// characters, n = (length + 128) / kTokenChunkSize of them, the first prefixed "SIGN "; then a
// final value with what remains of the token, the nonce, the body hash, "signature_alg" and the
// signature (prefixed "SIGN " when there was no piece).
std::vector<std::string> signHeaderValues(std::string_view encodedToken, std::string_view nonce,
                                          std::string_view bodyHash, std::string_view signature);

}  // namespace peldor::sltservices
