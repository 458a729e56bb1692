/*
 * Turns a size text into a byte count in three steps: the leading number, the unit reduced to one
 * letter, and the scaled result. A text that fails a step gives 0 with an error quoting it.
 */
#include "main/byte_size.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace peldor {
namespace {

base::Error Invalid(std::string_view text) {
  return base::Error::New("invalid size: '" + std::string(text) + "'");
}

}  // namespace

base::Result<int64_t> ParseByteSize(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
    ++i;
  }
  double number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + i, number);
  // "1.5.2" fails here because the conversion stops at the second dot; "-1" has no leading digits.
  if (i == 0 || ec != std::errc() || end != text.data() + i) return {0, Invalid(text)};

  std::string unit;
  for (char c : text.substr(i))
    unit += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "ib" is tried before "b", or "kib" would become "ki" and be refused.
  if (unit.size() >= 2 && unit.ends_with("ib")) {
    unit.erase(unit.size() - 2);
  } else if (unit.size() >= 2 && unit.back() == 'b') {
    unit.pop_back();
  } else if (unit == "b") {
    unit.clear();
  }
  static constexpr std::string_view kUnits = "kmgtpe";
  double scale = 1;
  if (!unit.empty()) {
    std::size_t pos = unit.size() == 1 ? kUnits.find(unit[0]) : std::string_view::npos;
    if (pos == std::string_view::npos) return {0, Invalid(text)};
    scale = std::pow(1024.0, static_cast<double>(pos + 1));
  }
  double bytes = number * scale;
  // The bound is 2^63, so "8E" is refused. Fractions are cut: "0.3K" is 307.2 and gives 307.
  if (bytes >= 9.2233720368547758e18) return {0, Invalid(text)};
  return {static_cast<int64_t>(bytes), {}};
}

}  // namespace peldor
