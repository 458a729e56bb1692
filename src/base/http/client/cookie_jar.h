// An RFC 6265 cookie jar shared by the clients it is given to: responses store their cookies in
// it, requests send the matching ones, and callers read or set the cookies of a URL (to copy a
// session from one client to another). No public-suffix list.
//
// Safe to use from several threads and clients at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::http {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // empty: the URL's host only
  std::string path;    // empty: "/"
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;  // Unix seconds; 0 for a session cookie
};

// The cookie a "Set-Cookie" header value sets (RFC 6265 section 5.2), or none when it names no
// cookie. `now` (Unix seconds) turns Max-Age into an expiry; a cookie already expired gets an
// expiry in the past, so storing it removes the stored one.
std::optional<Cookie> ParseSetCookie(std::string_view value, std::int64_t now);

class CookieJar {
 public:
  // With `clear_secure`, cookies lose their Secure attribute as they are stored, so a session
  // set over https is sent over plain http too (for a test endpoint that is plain http).
  static std::shared_ptr<CookieJar> New(bool clear_secure = false);
  virtual ~CookieJar() = default;

  // The cookies that a request to `url` would send, in the jar's order.
  virtual std::vector<Cookie> Cookies(std::string_view url) const = 0;
  // Stores cookies as if a response from `url` had set them.
  virtual void SetCookies(std::string_view url, const std::vector<Cookie>& cookies) = 0;
  // A new jar holding a copy of every cookie.
  virtual std::shared_ptr<CookieJar> Clone() const = 0;

  // For the client: the libcurl share handle (CURLSH*) that holds the cookies.
  virtual void* CurlShare() const = 0;
  // For the client: called after each transfer that may have stored cookies.
  virtual void AfterTransfer() = 0;
};

}  // namespace peldor::base::http
