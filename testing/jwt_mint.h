// Signed JSON Web Tokens made by tests, written here with OpenSSL directly (never with the code
// under test): the compact form of a header naming `alg` and the given claims, signed with
// RS256/384/512 or PS256/384/512 (PSS salt as long as the digest) by an RSA private key in PEM,
// with HS256 by a secret, or unsigned with "none". A failure of OpenSSL aborts the test program.
#pragma once

#include <string>
#include <string_view>

namespace peldor::testing {

// `claims_json` must be a JSON object's text; `key` is a PEM private key for RS and PS, the
// secret for HS256 and ignored for "none".
std::string MintJWT(std::string_view alg, std::string_view claims_json, std::string_view key);

// The header, claims and signature of a token with the given parts as they are (for damaged
// tokens): each part is encoded in unpadded base64url.
std::string CompactJWT(std::string_view header_json, std::string_view claims_json,
                       std::string_view signature);

}  // namespace peldor::testing
