/*
 * Checks a name rune by rune in one pass, rejecting it at the first rune its position does not
 * allow.
 */
#include "torvane/dal25/xml/chars.h"

#include "base/gofmt/quote.h"

namespace peldor::torvane::dal25::xml {

bool isName(std::string_view s) {
  if (s.empty()) return false;
  bool first = true;
  while (!s.empty()) {
    auto [r, width] = base::gofmt::DecodeRune(s);
    // A genuine U+FFFD decodes with width 3, so only malformed bytes stop here.
    if (r == 0xFFFD && width == 1) return false;
    if (!InFirst(r) && (first || !InSecond(r))) return false;
    first = false;
    s.remove_prefix(static_cast<std::size_t>(width));
  }
  return true;
}

}  // namespace peldor::torvane::dal25::xml
