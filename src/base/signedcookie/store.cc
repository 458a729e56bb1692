/*
 * Keeps a session's values in the cookie itself, signed so that a changed value is rejected on
 * return. Save encodes the values as a query string, wraps that in base64, adds the time and an
 * HMAC, and writes a Set-Cookie field. Get undoes these steps in reverse, checking the signature
 * before it parses the time or the values. Both use one random key that the Store makes on first
 * use, so a cookie verifies only with the Store object that signed it. The values are signed but
 * not encrypted, so the client can read them.
 */
#include "base/signedcookie/store.h"

#include <charconv>
#include <ctime>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/crypto/base64.h"
#include "base/crypto/constant_time.h"
#include "base/crypto/digest.h"
#include "base/crypto/random.h"
#include "base/http/url_query.h"
#include "base/strings/strings.h"

namespace peldor::base::signedcookie {
namespace {

// Browsers keep cookies of up to 4096 bytes; anything longer was not written by a store.
constexpr std::size_t kMaxValueBytes = 4096;

Error Unreadable(std::string_view why) { return Error::New("signed cookie: " + std::string(why)); }

bool Unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Each byte outside the unreserved set becomes % and two hex digits, so "a b" turns into "a%20b"
// and a & or = inside a value cannot be taken for a separator.
std::string Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (Unreserved(c)) {
      out.push_back(c);
      continue;
    }
    // char may be signed; without the cast, a byte such as 0xC3 could give a negative index into
    // kHex instead of "%C3".
    const auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
  return out;
}

// "a=1&b=x%20y", in name order.
std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [name, value] : values) {
    if (!out.empty()) out.push_back('&');
    out += Escape(name) + "=" + Escape(value);
  }
  return out;
}

// Keeps the first value when a name is repeated: "a=1&a=2" gives a=1.
Result<Values> DecodeValues(std::string_view text) {
  auto [query, err] = http::ParseQuery(text);
  if (err) return {{}, err};
  Values values;
  for (auto& [name, list] : query) values.emplace(name, std::move(list.front()));
  return {std::move(values), {}};
}

// The value of the first cookie `name` among the request's "Cookie" fields, without the double
// quotes a client may put around it.
std::optional<std::string> CookieValue(const http::Header& request, std::string_view name) {
  for (const std::string& line : request.Values("Cookie")) {
    for (std::string_view part : strings::Split(line, ";")) {
      part = strings::TrimSpace(part);
      // Splits at the first =, so the value itself may contain more of them.
      const std::size_t eq = part.find('=');
      if (eq == std::string_view::npos || part.substr(0, eq) != name) continue;
      std::string_view value = part.substr(eq + 1);
      // The length test keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  return std::nullopt;
}

// Go's http.TimeFormat: "Mon, 02 Jan 2006 15:04:05 GMT".
std::string HttpDate(std::int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, n);
}

// The signature binds the values to the cookie's name and the time they were saved.
std::string Mac(std::span<const std::uint8_t> key, std::string_view name, std::string_view time,
                std::string_view payload) {
  const std::string keyText(key.begin(), key.end());
  std::string message;
  message.append(name).append("|").append(time).append("|").append(payload);
  const crypto::SHA256Digest digest = crypto::HmacSHA256(keyText, message);
  return crypto::Base64Encode(crypto::RawURLEncoding, std::span<const std::uint8_t>(digest));
}

}  // namespace

Store::Store(Options options) : options_(std::move(options)) {}

Result<const Store::Key*> Store::signingKey() const {
  // The key is made once even when threads race here. A failure is remembered too: there is no
  // second attempt, and later calls return the same error.
  std::call_once(keyMade_, [this] { keyErr_ = crypto::RandomBytes(std::span(key_)); });
  if (keyErr_) return {nullptr, keyErr_};
  return {&key_, {}};
}

// A missing cookie is not an error and yields a session with just its name. Failures return such a
// session along with the error, so the caller can go on with an empty one; is_new is cleared only
// after every check has passed.
Result<Session> Store::Get(const http::Header& request, std::string_view name) const {
  Session session{.name = std::string(name)};
  const std::optional<std::string> cookie = CookieValue(request, name);
  if (!cookie) return {std::move(session), {}};
  if (cookie->size() > kMaxValueBytes) return {std::move(session), Unreadable("value too long")};
  const std::vector<std::string_view> parts = strings::Split(*cookie, ".");
  // The base64url alphabet has no dot, so a value written by Save splits into exactly payload,
  // time and signature.
  if (parts.size() != 3) return {std::move(session), Unreadable("not a signed value")};
  auto [key, keyErr] = signingKey();
  if (keyErr) return {std::move(session), keyErr};
  // The signature covers the payload in its encoded form, so nothing has to be decoded to check
  // it. The constant-time comparison does not reveal through its duration how much of a signature
  // matched.
  if (!crypto::ConstantTimeEqual(Mac(*key, name, parts[1], parts[0]), parts[2])) {
    return {std::move(session), Unreadable("signature does not match")};
  }
  std::int64_t saved = 0;
  const auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), saved);
  // The test of `end` rejects text after the number, which from_chars would accept: "12x" parses
  // as 12 and stops at the x.
  if (ec != std::errc() || end != parts[1].data() + parts[1].size()) {
    return {std::move(session), Unreadable("bad time")};
  }
  // The limit itself still counts as valid: with a maximum age of 3600 and a clock at 10000, a
  // cookie saved at 6400 passes and one saved at 6399 has expired.
  if (saved < UnixSeconds(options_.clock->Now()) - options_.max_age_seconds) {
    return {std::move(session), Unreadable("expired")};
  }
  auto [payload, b64Err] = crypto::Base64Decode(crypto::RawURLEncoding, parts[0]);
  if (b64Err) return {std::move(session), Unreadable(b64Err.Text())};
  auto [values, valuesErr] = DecodeValues(payload);
  if (valuesErr) return {std::move(session), Unreadable(valuesErr.Text())};
  session.values = std::move(values);
  session.is_new = false;
  return {std::move(session), {}};
}

Error Store::Save(http::Header& response, const Session& session) const {
  auto [key, err] = signingKey();
  if (err) return err;
  const std::int64_t now = UnixSeconds(options_.clock->Now());
  const std::string time = std::to_string(now);
  const std::string payload =
      crypto::Base64Encode(crypto::RawURLEncoding, std::string_view(EncodeValues(session.values)));
  // The order must match the parts Get reads, and the signed time has to be the same text that
  // goes into the cookie.
  const std::string value = payload + "." + time + "." + Mac(*key, session.name, time, payload);
  response.Add("Set-Cookie", session.name + "=" + value + "; Path=" + options_.path +
                                 "; Expires=" + HttpDate(now + options_.max_age_seconds) +
                                 "; Max-Age=" + std::to_string(options_.max_age_seconds));
  return {};
}

}  // namespace peldor::base::signedcookie
