/*
 * Splits the client's header at commas, turns its entries into parsed tags with a quality, and
 * sorts them by that quality. The best-ranked tag that is also in the supported list wins, so the
 * order of the supported list does not matter. An entry that cannot be used is dropped alone and
 * does not spoil the rest of the header.
 */
#include "base/catalog/accept_language.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "base/strings/strings.h"

namespace peldor::base::catalog {
namespace {

// The quality of one entry's parameters ("q=0.8"), 1 when none is given, -1 when malformed.
double Quality(std::string_view params) {
  double q = 1;
  while (!params.empty()) {
    const size_t semi = params.find(';');
    std::string_view param = strings::Trim(params.substr(0, semi), " \t");
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    // Parameters other than q are skipped. If q is repeated the last one counts: "q=0.2;q=0.7"
    // gives 0.7.
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    std::string_view value = param.substr(2);
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
    // The number must fill the whole value, so "0.8x" is refused just as "banana" is.
    if (ec != std::errc() || end != value.data() + value.size() || q < 0 || q > 1) return -1;
  }
  return q;
}

struct Wanted {
  LanguageTag tag;
  double quality;
};

}  // namespace

std::optional<LanguageTag> MatchAcceptLanguage(std::string_view accept_language,
                                               std::span<const LanguageTag> supported) {
  std::vector<Wanted> wanted;
  while (!accept_language.empty()) {
    const size_t comma = accept_language.find(',');
    std::string_view entry = accept_language.substr(0, comma);
    accept_language =
        comma == std::string_view::npos ? std::string_view() : accept_language.substr(comma + 1);
    const size_t semi = entry.find(';');
    std::string_view name = strings::Trim(entry.substr(0, semi), " \t");
    const double q = semi == std::string_view::npos ? 1 : Quality(entry.substr(semi + 1));
    // One test drops both refused languages (q=0) and malformed qualities (-1).
    if (name.empty() || name == "*" || q <= 0) continue;
    auto [tag, err] = LanguageTag::Parse(name);
    if (!err) wanted.push_back({std::move(tag), q});
  }
  // Must be stable: in "fr, en" both have quality 1, and fr has to stay first.
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const Wanted& a, const Wanted& b) { return a.quality > b.quality; });
  for (const Wanted& w : wanted) {
    if (std::find(supported.begin(), supported.end(), w.tag) != supported.end()) return w.tag;
  }
  return std::nullopt;
}

}  // namespace peldor::base::catalog
