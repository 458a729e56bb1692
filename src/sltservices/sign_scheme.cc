/*
 * Makes the parts of a signed login. The token is gzipped and encoded, the nonce joins the clock
 * with a random number, and getSignature hashes and signs the text that formatRequestParts lays
 * out. signHeaderValues spreads the token over several fields and puts the rest into the last. The
 * signature and the header must use the same nonce and body digest, or a receiver cannot rebuild
 * the signed text.
 */
#include "sltservices/sign_scheme.h"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>

#include "base/crypto/base64.h"
#include "base/crypto/gzip.h"
#include "base/crypto/random.h"
#include "base/crypto/rsa.h"

namespace peldor::sltservices {
namespace {

using base::crypto::RawStdEncoding;

// Uniform in [0, 2^63 - 1): 63 random bits, drawn again in the one case that is out of range.
base::Result<std::uint64_t> RandomBelowMaxInt64() {
  constexpr std::uint64_t kBound = std::numeric_limits<std::int64_t>::max();
  for (;;) {
    std::array<std::uint8_t, 8> bytes{};
    if (base::Error err = base::crypto::RandomBytes(bytes)) return {0, err};
    std::uint64_t n = 0;
    // The first byte becomes the highest, and the shift then drops the lowest bit. Eight bytes of
    // 0xFF give 2^63 - 1, the one value drawn again; a modulo would favour 0 instead.
    for (std::uint8_t b : bytes) n = (n << 8) | b;
    n >>= 1;
    if (n < kBound) return {n, {}};
  }
}

// An empty value drops the separator along with the name. Values are quoted without escaping, so
// they must not contain a quote; base64 text and the nonce do not.
void AppendParameter(std::string& out, std::string_view separator, std::string_view name,
                     std::string_view value) {
  if (value.empty()) return;
  out.append(separator).append(name).append("=\"").append(value).append("\"");
}

}  // namespace

base::Result<std::string> getCompressedBase64Token(std::string_view token) {
  // gzip's output does not depend on how its input is fed in, so one call serves.
  auto [zipped, err] = base::crypto::Gzip(token);
  if (err) return {"", err};
  return {base::crypto::Base64Encode(RawStdEncoding, zipped), {}};
}

base::Result<std::string> generateDWIXNonce() {
  auto [random, err] = RandomBelowMaxInt64();
  if (err) return {"", err};
  // The nonce needs wall-clock time: system_clock counts from the Unix epoch, which steady_clock
  // does not promise.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return {std::to_string(millis) + ":" + std::to_string(random), {}};
}

std::string formatRequestParts(std::string_view nonce, const base::http::ClientRequest& request,
                               const base::crypto::SHA256Digest& bodyHash) {
  std::string uri;
  std::string host;
  std::string port;
  if (auto u = boost::urls::parse_uri_reference(request.url)) {
    uri = u->encoded_path();
    if (uri.empty()) uri = "/";
    if (!u->encoded_query().empty()) uri.append("?").append(u->encoded_query());
    host = u->encoded_host();
    // "[FE80::1]" loses its brackets here and becomes "fe80::1" in the next step.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    port = u->port();
  }
  std::string text;
  text.append(nonce).append("\n");
  text.append(request.method).append("\n");
  text.append(uri).append("\n");
  text.append(host).append("\n");
  text.append(port).append("\n");
  // The explicit length matters, because a digest can contain zero bytes that would end a C string
  // early.
  text.append(reinterpret_cast<const char*>(bodyHash.data()), bodyHash.size()).append("\n");
  return text;
}

base::Result<std::string> getSignature(RSA* key, std::string_view nonce,
                                       const base::http::ClientRequest& request,
                                       const base::crypto::SHA256Digest& bodyHash) {
  const std::string text = formatRequestParts(nonce, request, bodyHash);
  auto [signature, err] = base::crypto::SignPKCS1v15(key, base::crypto::SHA256(text));
  if (err) return {"", err};
  return {base::crypto::Base64Encode(RawStdEncoding, signature), {}};
}

std::vector<std::string> signHeaderValues(std::string_view encodedToken, std::string_view nonce,
                                          std::string_view bodyHash, std::string_view signature) {
  // Adding 128 keeps the token's share of the last field at 3935 characters or fewer. A length of
  // 3935 gives 4063 / 4064 = 0 pieces, 3936 gives one, and 5000 gives one with 936 characters left
  // over.
  const std::size_t n = (encodedToken.size() + 128) / kTokenChunkSize;
  std::vector<std::string> values;
  values.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    std::string value = i == 0 ? "SIGN " : "";
    AppendParameter(value, "", "token", encodedToken.substr(i * kTokenChunkSize, kTokenChunkSize));
    values.push_back(std::move(value));
  }
  std::string last = n == 0 ? "SIGN " : "";
  // With 3936 characters and n = 1 the offset 4064 lies past the end, where substr would throw.
  // The minimum turns that into an empty rest, so the token parameter is left out and the field
  // starts with ", nonce=".
  AppendParameter(last, "", "token",
                  encodedToken.substr(std::min(n * kTokenChunkSize, encodedToken.size())));
  AppendParameter(last, ", ", "nonce", nonce);
  AppendParameter(last, ", ", "bodyhash", bodyHash);
  AppendParameter(last, ", ", "signature_alg", "RSA-SHA256");
  AppendParameter(last, ", ", "signature", signature);
  values.push_back(std::move(last));
  return values;
}

}  // namespace peldor::sltservices
