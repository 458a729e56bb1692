/*
 * Settles where a hop's answer leads and turns the same transfer into the next hop's request.
 * FollowsRedirect is called from OnHeaderLine while the hop is still running, so it only records
 * next_url or failure. ApplyRedirect is called from Pool::OnDone once the hop has ended, and
 * changes the easy handle's options before Restart. A non-empty next_url is what links the two.
 */
#include "base/http/client/redirect.h"

#include <memory>

#include "base/strings/strings.h"

namespace peldor::base::http::transfer {
namespace {

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool KeepsMethodAndBody(int status) { return status == 307 || status == 308; }

// A header line ("Name: value", or "Name;" for an empty value) of a field that stays within the
// first URL's origin.
bool IsCredential(std::string_view line) {
  std::string_view name = line.substr(0, line.find_first_of(":;"));
  for (std::string_view credential : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
    if (strings::EqualFold(name, credential)) return true;
  }
  return false;
}

// Scheme, host and port of a URL, in lower case.
std::string Origin(std::string_view url) {
  auto [host, port] = HostPort(url);
  std::string_view scheme = url.substr(0, url.find("://"));
  return strings::ToLowerAscii(scheme) + "://" + strings::ToLowerAscii(host) + ":" + port;
}

curl_slist* ForeignHeaders(Transfer& t) {
  // libcurl does not copy a header list, so this one lives in the transfer until its destructor;
  // t.headers stays whole for a later hop back to the first origin.
  if (t.foreign_headers == nullptr) {
    for (curl_slist* line = t.headers; line != nullptr; line = line->next) {
      if (!IsCredential(line->data)) {
        t.foreign_headers = curl_slist_append(t.foreign_headers, line->data);
      }
    }
  }
  return t.foreign_headers;
}

}  // namespace

bool FollowsRedirect(Transfer& t) {
  if (t.max_redirects <= 0 || !IsRedirect(t.status)) return false;
  std::string location = t.header.Get("Location");
  if (location.empty()) return false;
  // Once now_get is set there is no body to send again, so a 307 after a 303 is followed even for
  // an upload.
  if (KeepsMethodAndBody(t.status) && t.upload && !t.now_get) return false;
  if (t.redirects >= t.max_redirects) {
    t.failure = "stopped after " + std::to_string(t.max_redirects) + " redirects";
    return false;
  }
  // Resolved as libcurl resolves the URLs it follows itself.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, t.url.c_str(), 0);
  if (rc == CURLUE_OK) {
    rc =
        curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE);
  }
  char* next = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(u.get(), CURLUPART_URL, &next, 0);
  if (rc != CURLUE_OK) {
    t.failure = "failed to parse Location header \"" + location + "\": " + curl_url_strerror(rc);
    return false;
  }
  t.next_url = next;
  curl_free(next);
  return true;
}

void ApplyRedirect(Transfer& t) {
  CURL* e = t.easy;
  ++t.redirects;
  if (!KeepsMethodAndBody(t.status) && !t.now_get && t.method != "GET" && t.method != "HEAD") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Without this, a method set by name, such as DELETE, would still be sent instead of GET.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    t.now_get = true;
    // A caller still reading the body from its source stops.
    if (t.upload) t.upload->Close();
  }
  // Must be taken before t.url is overwritten, and only once, so that later hops are still
  // compared with the first URL.
  if (t.origin.empty()) t.origin = Origin(t.url);
  t.url = std::move(t.next_url);
  t.next_url.clear();
  curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
  bool home = Origin(t.url) == t.origin;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, home ? t.headers : ForeignHeaders(t));
  curl_easy_setopt(e, CURLOPT_COOKIE, home && !t.cookies.empty() ? t.cookies.c_str() : nullptr);
  t.status = 0;
  t.status_text.clear();
  t.header = Header();
  t.response_body.clear();
  t.paused = 0;
}

}  // namespace peldor::base::http::transfer
