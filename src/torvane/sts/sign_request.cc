/*
 * Puts a request's credentials into its "Authorization" header under the "SIGN" scheme. The
 * compressed token goes in whether or not the signer holds a certificate. With one, a nonce, the
 * method, path, host, port and body digest are joined into a text that is hashed and signed with
 * the RSA key, and the nonce and digest are repeated in the header so that a verifier can rebuild
 * that text. The header is set as the last step, so a failure on the way leaves the request's
 * headers as they were.
 */
#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <cctype>
#include <chrono>

#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/crypto/gzip.h"
#include "base/crypto/random.h"
#include "base/crypto/rsa.h"
#include "base/strings/strings.h"
#include "torvane/sts/signer.h"

namespace peldor::torvane::sts {
namespace {

using base::crypto::Base64Encode;
using base::crypto::StdEncoding;

base::Result<std::uint64_t> RandomNonNegative() {
  std::array<std::uint8_t, 8> bytes{};
  if (base::Error err = base::crypto::RandomBytes(bytes)) return {0, err};
  std::uint64_t n = 0;
  for (std::uint8_t b : bytes) n = (n << 8) | b;
  // Non-negative as a signed 64-bit number.
  return {n >> 1, {}};
}

// The bytes of the body to digest: the copy `get_body` gives, else the in-memory body.
base::Result<std::string> BodyBytes(const base::http::ClientRequest& request,
                                    const BodyCopier& get_body) {
  if (!get_body) {
    if (request.body_source != nullptr) return {"", {}};
    return {request.body, {}};
  }
  auto [copy, err] = get_body();
  if (err) return {"", base::Error::Wrap(err, "sts: getting http.Request body: " + err.Text())};
  if (!copy) return {"", {}};
  auto [bytes, read_err] = base::io::ReadAll(*copy);
  if (read_err) {
    return {"", base::Error::Wrap(read_err, "sts: reading http.Request body: " + read_err.Text())};
  }
  return {std::move(bytes), {}};
}

}  // namespace

base::Error Signer::SignRequest(base::http::ClientRequest& request,
                                const BodyCopier& get_body) const {
  auto [zipped, zip_err] = base::crypto::Gzip(Token);
  if (zip_err) return base::Error::Wrap(zip_err, "zip token: " + zip_err.Text());
  std::string header = "SIGN token=\"" + Base64Encode(StdEncoding, zipped) + "\"";

  if (Certificate) {
    auto [random, random_err] = nonces ? nonces() : RandomNonNegative();
    if (random_err) return random_err;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    // Milliseconds since the epoch, then the random part, as in "1688202303120:42".
    const std::string nonce = std::to_string(millis) + ":" + std::to_string(random);

    auto [body, body_err] = BodyBytes(request, get_body);
    if (body_err) return body_err;
    const base::crypto::SHA256Digest body_digest = base::crypto::SHA256(body);

    auto url = boost::urls::parse_uri_reference(request.url);
    if (!url) return base::Error::New("sts: parsing http.Request URL: " + url.error().message());
    std::string host = url->host_address();
    if (!host.empty() && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    // The scheme is not consulted, so an https URL that names no port is described with port 80
    // too.
    const std::string port = url->has_port() ? std::string(url->port()) : "80";
    // The path is signed percent-decoded and the query is left out: "/a%20b?q=1" becomes "/a b".
    std::string text = nonce + "\n" + request.method + "\n" + std::string(url->path()) + "\n" +
                       base::strings::ToLowerAscii(host) + "\n" + port + "\n";
    // The 32 digest bytes are appended raw here, while the header carries the same digest in
    // base64.
    text.append(reinterpret_cast<const char*>(body_digest.data()), body_digest.size());
    text += "\n";

    RSA* key = Certificate->RSAPrivateKey.get();
    if (key == nullptr)
      return base::Error::New("sts: rsa.PrivateKey is required to sign http.Request");
    auto [signature, sign_err] = base::crypto::SignPKCS1v15(key, base::crypto::SHA256(text));
    if (sign_err) return sign_err;

    header += ", signature_alg=\"RSA-SHA256\", signature=\"" +
              Base64Encode(StdEncoding, signature) + "\", nonce=\"" + nonce + "\", bodyhash=\"" +
              Base64Encode(StdEncoding, body_digest) + "\"";
  }
  request.header.Set("Authorization", header);
  return {};
}

}  // namespace peldor::torvane::sts
