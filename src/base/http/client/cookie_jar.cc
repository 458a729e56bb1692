/*
 * Keeps cookies inside a libcurl share handle and reaches them through libcurl's text form of a
 * cookie. A write turns each cookie into a tab-separated line and hands it to a short-lived easy
 * handle bound to the share; a read fetches the lines back, parses them and filters them by host,
 * path, scheme and expiry. Transfers that use the share see the same cookies, with the mutexes
 * here as its locks. If Secure is to be cleared, direct writes drop it at once, while cookies
 * stored by transfers lose it in a pass afterwards.
 */
#include "base/http/client/cookie_jar.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/strings/strings.h"

namespace peldor::base::http {
namespace {

struct UrlParts {
  std::string scheme, host, path;
};

UrlParts Split(std::string_view url) {
  UrlParts p;
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return p;
  p.scheme = std::string(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  auto slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  // User information goes first, since a ':' inside it would otherwise be taken for the start of
  // the port.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    p.host = std::string(authority.substr(1, authority.find(']') - 1));
  } else {
    p.host = std::string(authority.substr(0, authority.find(':')));
  }
  for (char& c : p.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  p.path = path.empty() || path.front() != '/' ? "/" : std::string(path);
  return p;
}

bool PathMatches(const std::string& request_path, const std::string& cookie_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // A prefix counts only up to a segment boundary: "/sdk" matches "/sdk/x" but not "/sdkx". Equal
  // paths have returned already, so the index is within the request path.
  return cookie_path.ends_with("/") || request_path[cookie_path.size()] == '/';
}

// One line of libcurl's cookie list (Netscape format).
std::string NetscapeLine(const Cookie& c, const std::string& host) {
  // An empty domain means host-only: the request's host is written with the subdomain flag FALSE.
  // A given domain gets a leading dot and TRUE, the two forms that reading the list tells apart
  // again.
  std::string domain = c.domain.empty() ? host : c.domain;
  bool subdomains = !c.domain.empty();
  if (subdomains && !domain.starts_with(".")) domain = "." + domain;
  std::string line = c.http_only ? "#HttpOnly_" : "";
  line += domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + (c.path.empty() ? "/" : c.path) +
          "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) + "\t" + c.name +
          "\t" + c.value;
  return line;
}

// Empty fields are kept, the last one too, so a cookie with an empty value still yields seven
// fields and is not dropped as malformed.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> out;
  while (true) {
    auto tab = line.find('\t');
    out.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return out;
}

class CurlCookieJar final : public CookieJar, public std::enable_shared_from_this<CurlCookieJar> {
 public:
  explicit CurlCookieJar(bool clear_secure) : clear_secure_(clear_secure) {
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  }

  // libcurl refuses to free a share that easy handles still use, so those must be gone by now. Its
  // cleanup can call the lock callbacks, which works because this body runs before `locks_` is
  // destroyed.
  ~CurlCookieJar() override { curl_share_cleanup(share_); }

  std::vector<Cookie> Cookies(std::string_view url) const override {
    UrlParts u = Split(url);
    std::vector<Cookie> out;
    std::int64_t now = std::time(nullptr);
    for (const Cookie& c : All()) {
      bool host_only = !c.domain.starts_with(".");
      std::string domain = host_only ? c.domain : c.domain.substr(1);
      bool domain_ok =
          host_only ? u.host == domain : (u.host == domain || u.host.ends_with("." + domain));
      if (!domain_ok || !PathMatches(u.path, c.path)) continue;
      if (c.secure && u.scheme != "https" && u.scheme != "wss") continue;
      // Zero marks a session cookie, so it must not be compared with the clock.
      if (c.expires != 0 && c.expires <= now) continue;
      Cookie shown = c;
      // Returned in the form SetCookies takes: a host-only cookie has no domain and so binds to
      // whichever host it is next set for.
      shown.domain = host_only ? "" : domain;
      out.push_back(std::move(shown));
    }
    return out;
  }

  void SetCookies(std::string_view url, const std::vector<Cookie>& cookies) override {
    UrlParts u = Split(url);
    CURL* easy = NewEasy();
    for (Cookie c : cookies) {
      if (clear_secure_) c.secure = false;
      if (c.path.empty()) c.path = "/";
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, NetscapeLine(c, u.host).c_str());
    }
    curl_easy_cleanup(easy);
  }

  std::shared_ptr<CookieJar> Clone() const override {
    auto copy = std::make_shared<CurlCookieJar>(clear_secure_);
    CURL* easy = copy->NewEasy();
    // Raw lines are copied rather than parsed cookies, so the HttpOnly prefix and subdomain flag
    // carry over unchanged. Each libcurl call takes and releases the locks itself; the two jars
    // are not locked together.
    for (const std::string& line : Lines()) {
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    }
    curl_easy_cleanup(easy);
    return copy;
  }

  void* CurlShare() const override { return share_; }

  void AfterTransfer() override {
    if (!clear_secure_) return;
    CURL* easy = NewEasy();
    // The HttpOnly prefix stays part of the first field, so it survives the rewrite. Name, domain
    // and path are unchanged too, which makes the new line replace the stored cookie instead of
    // adding a second one.
    for (std::string line : Lines()) {
      auto f = Fields(line);
      if (f.size() >= 7 && f[3] == "TRUE") {
        f[3] = "FALSE";
        std::string fixed = f[0];
        for (std::size_t i = 1; i < f.size(); ++i) fixed += "\t" + f[i];
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, fixed.c_str());
      }
    }
    curl_easy_cleanup(easy);
  }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // One mutex for each kind of shared data. The access mode is ignored, so readers exclude each
    // other as well.
    static_cast<CurlCookieJar*>(self)->locks_[static_cast<std::size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlCookieJar*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
  }

  // A handle that makes no transfer and serves just to reach the shared cookies. The caller must
  // clean it up; until then it counts as a user of the share.
  CURL* NewEasy() const {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    return easy;
  }

  std::vector<std::string> Lines() const {
    CURL* easy = NewEasy();
    curl_slist* list = nullptr;
    curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
    std::vector<std::string> lines;
    for (curl_slist* l = list; l; l = l->next) lines.emplace_back(l->data);
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    return lines;
  }

  std::vector<Cookie> All() const {
    std::vector<Cookie> out;
    for (std::string_view line : Lines()) {
      Cookie c;
      if (line.starts_with("#HttpOnly_")) {
        c.http_only = true;
        line.remove_prefix(10);
      }
      auto f = Fields(line);
      if (f.size() < 7) continue;
      // A leading dot is how the rest of the class recognises a cookie that covers subdomains, so
      // it is added when only the flag says so.
      c.domain = f[1] == "TRUE" && !f[0].starts_with(".") ? "." + f[0] : f[0];
      c.path = f[2];
      c.secure = f[3] == "TRUE";
      c.expires = std::stoll(f[4]);
      c.name = f[5];
      c.value = f[6];
      out.push_back(std::move(c));
    }
    return out;
  }

  const bool clear_secure_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Cookie> ParseSetCookie(std::string_view value, std::int64_t now) {
  // Cuts the next ';' part off the front of `value`; once the last part is taken `value` is empty,
  // which ends the attribute loop.
  auto next_part = [&value]() {
    auto semi = value.find(';');
    std::string_view part = value.substr(0, semi);
    value = semi == std::string_view::npos ? std::string_view() : value.substr(semi + 1);
    return TrimBlanks(part);
  };
  std::string_view pair = next_part();
  auto eq = pair.find('=');
  if (eq == std::string_view::npos || TrimBlanks(pair.substr(0, eq)).empty()) return std::nullopt;
  Cookie c;
  c.name = std::string(TrimBlanks(pair.substr(0, eq)));
  c.value = std::string(TrimBlanks(pair.substr(eq + 1)));
  std::optional<std::int64_t> max_age;
  while (!value.empty()) {
    std::string_view attr = next_part();
    auto aeq = attr.find('=');
    std::string_view name = TrimBlanks(attr.substr(0, aeq));
    std::string_view arg = aeq == std::string_view::npos ? "" : TrimBlanks(attr.substr(aeq + 1));
    if (strings::EqualFold(name, "secure")) {
      c.secure = true;
    } else if (strings::EqualFold(name, "httponly")) {
      c.http_only = true;
    } else if (strings::EqualFold(name, "path") && arg.starts_with("/")) {
      c.path = std::string(arg);
    } else if (strings::EqualFold(name, "domain") && !arg.empty()) {
      if (arg.front() == '.') arg.remove_prefix(1);
      c.domain = std::string(arg);
      for (char& ch : c.domain)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (strings::EqualFold(name, "max-age") && !arg.empty()) {
      char* end = nullptr;
      std::string digits(arg);
      long long seconds = std::strtoll(digits.c_str(), &end, 10);
      // The number must fill the whole argument: "60" counts, "soon" or "60s" leaves any earlier
      // Max-Age in place.
      if (end != nullptr && *end == '\0') max_age = seconds;
    } else if (strings::EqualFold(name, "expires") && !arg.empty()) {
      time_t when = curl_getdate(std::string(arg).c_str(), nullptr);
      // curl_getdate returns -1 for a date it can't read; the cookie then keeps the expiry it had.
      if (when > 0) c.expires = when;
    }
  }
  // Applied after the loop so that Max-Age beats Expires in either order. Zero or less becomes 1,
  // a moment long past, because 0 would mean a session cookie.
  if (max_age) c.expires = *max_age > 0 ? now + *max_age : 1;
  return c;
}

std::shared_ptr<CookieJar> CookieJar::New(bool clear_secure) {
  return std::make_shared<CurlCookieJar>(clear_secure);
}

}  // namespace peldor::base::http
