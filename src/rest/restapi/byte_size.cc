/*
 * Turns a size text into bytes in one pass from left to right: digits with an optional fraction,
 * at most one blank, then an optional unit in either case. For example, "1.5 GB" gives 1.5 *
 * 1000^3 = 1500000000. Anything left over is refused.
 */
#include "rest/restapi/byte_size.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace peldor::rest::restapi {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

base::Result<int64_t> ParseByteSize(std::string_view text) {
  const base::Error invalid = base::Error::New("invalid size: '" + std::string(text) + "'");
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == 0) return {0, invalid};
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // A point needs digits on both sides, so "5." fails here and ".5" failed above.
    if (i == fraction) return {0, invalid};
  }
  double number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + i, number);
  if (ec != std::errc() || end != text.data() + i) return {0, invalid};

  std::string_view unit = text.substr(i);
  if (unit.starts_with(' ')) unit.remove_prefix(1);
  static constexpr std::string_view kUnits = "kmgtp";
  double scale = 1;
  if (!unit.empty() && kUnits.find(Lower(unit.front())) != std::string_view::npos) {
    scale = std::pow(1000.0, static_cast<double>(kUnits.find(Lower(unit.front())) + 1));
    unit.remove_prefix(1);
    if (!unit.empty() && Lower(unit.front()) == 'i') unit.remove_prefix(1);
  }
  if (!unit.empty() && Lower(unit.front()) == 'b') unit.remove_prefix(1);
  if (!unit.empty()) return {0, invalid};
  const double bytes = number * scale;
  // The bound is 2^63 as a double. It must be tested before the cast, which is undefined for
  // values outside int64_t. The cast drops fractions of a byte.
  if (bytes >= 9.2233720368547758e18) return {0, invalid};
  return {static_cast<int64_t>(bytes), {}};
}

}  // namespace peldor::rest::restapi
