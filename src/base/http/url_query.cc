/*
 * Cuts pairs off the front of the query and decodes a key and value only after splitting them, so
 * an escaped "&" or "=" stays part of the text.
 */
#include "base/http/url_query.h"

#include <utility>

#include "base/http/url_escape.h"

namespace peldor::base::http {

Result<QueryValues> ParseQuery(std::string_view query) {
  QueryValues values;
  Error first;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // Moves on before the checks, so that a skipped pair cannot stall the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Looks at the raw text: an escaped "%3B" passes.
    if (pair.find(';') != std::string_view::npos) {
      if (!first) first = Error::New("invalid semicolon separator in query");
      continue;
    }
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    auto [key, keyErr] = Unescape(pair.substr(0, eq), true);
    if (keyErr) {
      if (!first) first = keyErr;
      continue;
    }
    auto [value, valueErr] =
        Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (valueErr) {
      if (!first) first = valueErr;
      continue;
    }
    // Reached once both halves are decoded, so a bad value leaves no empty key behind.
    values[std::move(key)].push_back(std::move(value));
  }
  return {std::move(values), std::move(first)};
}

}  // namespace peldor::base::http
