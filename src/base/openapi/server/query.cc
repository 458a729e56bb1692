/*
 * Collects the values of one query key by cutting the query at "&" and decoding each pair with
 * http::Unescape. An empty query gives an empty list.
 */
#include "base/openapi/server/query.h"

#include "base/http/url_escape.h"

namespace peldor::base::openapi::server {

std::vector<std::string> QueryValues(std::string_view query, std::string_view key) {
  std::vector<std::string> values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto [name, nameErr] = http::Unescape(pair.substr(0, eq), true);
    // The key is compared after decoding, so "%63id" matches "cid".
    if (nameErr || name != key) continue;
    auto [value, valueErr] = http::Unescape(
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!valueErr) values.push_back(std::move(value));
  }
  return values;
}

}  // namespace peldor::base::openapi::server
