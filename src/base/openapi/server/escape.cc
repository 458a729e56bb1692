/*
 * Decodes percent-encoded text in one pass, strictly: a malformed escape fails the whole text
 * instead of being copied through. PathUnescape and QueryValues share the decoder and differ in
 * whether "+" means a blank.
 */
#include "base/openapi/server/escape.h"

namespace peldor::base::openapi::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsBlank) {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // Two digits must follow the "%": in "%4" the sum is 2 against a size of 2 and fails, in
      // "%41" the size is 3 and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, the character "/".
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> PathUnescape(std::string_view segment) {
  return Unescape(segment, false);
}

std::vector<std::string> QueryValues(std::string_view query, std::string_view key) {
  std::vector<std::string> values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its key or
    // value.
    std::optional<std::string> k = Unescape(pair.substr(0, eq), true);
    if (!k || *k != key) continue;
    std::optional<std::string> v =
        Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (v) values.push_back(std::move(*v));
  }
  return values;
}

}  // namespace peldor::base::openapi::server
