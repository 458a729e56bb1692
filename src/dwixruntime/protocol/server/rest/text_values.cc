/*
 * Turns request texts into maps, bytes and JSON scalars on top of the base library's decoders.
 * Queries and forms share one splitter, which unescapes a pair and hands it to a callback that
 * appends it to a map; they differ in how a plus sign and a missing "=" come out. URL-safe base64
 * is first rewritten into the standard alphabet, and one template stands behind the three JSON
 * readers.
 */
#include "dwixruntime/protocol/server/rest/text_values.h"

#include "base/http/url_escape.h"
#include "base/json/base64.h"
#include "base/json/decode.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

// Splits `text` at every "&" into non-empty parts, each split at its first "=".
template <class Fn>
base::Error ForEachPair(std::string_view text, bool plusIsBlank, Fn fn) {
  base::Error first;
  size_t start = 0;
  // The bound is inclusive: the last part moves `start` to size + 1, which ends the loop, and an
  // empty text makes one pass over an empty part.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    auto [name, nerr] = base::http::Unescape(part.substr(0, eq), plusIsBlank);
    std::optional<std::string> value;
    base::Error verr;
    if (eq != std::string_view::npos) {
      auto decoded = base::http::Unescape(part.substr(eq + 1), plusIsBlank);
      value = std::move(decoded.value);
      verr = decoded.err;
    }
    if (nerr || verr) {
      // Within a pair the name's error wins over the value's; the pairs after a failed one are
      // still read.
      if (!first) first = nerr ? nerr : verr;
      continue;
    }
    fn(std::move(name), std::move(value));
  }
  return first;
}

template <class T>
base::Result<T> ReadJson(std::string_view text) {
  T value{};
  base::Error err = base::json::Unmarshal(text, value);
  // On failure the caller gets false or 0, whatever the reader may have left in `value`.
  return {err ? T{} : value, err};
}

}  // namespace

base::Result<QueryValues> ParseDWIXQuery(std::string_view rawQuery) {
  QueryValues values;
  // A plus sign in a query reads as itself, not as a blank.
  base::Error err =
      ForEachPair(rawQuery, false, [&](std::string name, std::optional<std::string> v) {
        // "a&a=&a=1" puts three entries under "a": absent, "" and "1".
        values[std::move(name)].push_back(std::move(v));
      });
  return {std::move(values), err};
}

base::Error ParseForm(std::string_view text, QueryValues& out) {
  return ForEachPair(text, true, [&](std::string name, std::optional<std::string> v) {
    out[std::move(name)].push_back(v.value_or(""));
  });
}

base::Result<std::vector<uint8_t>> DecodeStdBase64(std::string_view text) {
  return base::json::DecodeBase64(text);
}

base::Result<std::vector<uint8_t>> DecodeURLBase64(std::string_view text) {
  std::string translated(text);
  for (size_t i = 0; i < translated.size(); ++i) {
    char& c = translated[i];
    // Tested before the translation, which would otherwise let both characters through as standard
    // text: "ab+_" fails here at byte 2. The translation keeps the length, so byte positions in
    // the decoder's own errors fit `text` too.
    if (c == '+' || c == '/') {
      return {{}, base::Error::New("illegal base64 data at input byte " + std::to_string(i))};
    }
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  return base::json::DecodeBase64(translated);
}

base::Result<bool> ReadJsonBool(std::string_view text) { return ReadJson<bool>(text); }
base::Result<int64_t> ReadJsonInt(std::string_view text) { return ReadJson<int64_t>(text); }
base::Result<double> ReadJsonFloat(std::string_view text) { return ReadJson<double>(text); }

}  // namespace peldor::dwixruntime::protocol::server::rest
