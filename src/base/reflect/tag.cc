/*
 * Parses Go struct tags on demand: Lookup scans the key:"value" pairs from the left until it finds
 * the key, and Get splits the value it finds at commas. Nothing is cached, so each call scans the
 * text again and leaves the Tag unchanged.
 */
#include "base/reflect/tag.h"

#include <algorithm>

namespace peldor::base::reflect {

bool TagValue::Has(std::string_view option) const {
  return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<std::string> Tag::Lookup(std::string_view key) const {
  std::string_view tag = text_;
  while (!tag.empty()) {
    size_t i = 0;
    while (i < tag.size() && tag[i] == ' ') ++i;
    tag.remove_prefix(i);
    if (tag.empty()) break;
    // A key is a run of printable characters other than space, quote and colon.
    i = 0;
    while (i < tag.size() && tag[i] > ' ' && tag[i] != ':' && tag[i] != '"' && tag[i] != 0x7f) ++i;
    // The bounds check comes before tag[i] and tag[i + 1] are read. A pair such as json:a stops
    // here for want of an opening quote.
    if (i == 0 || i + 1 >= tag.size() || tag[i] != ':' || tag[i + 1] != '"') break;
    std::string_view name = tag.substr(0, i);
    tag.remove_prefix(i + 1);
    // The quoted value, with backslash escapes.
    i = 1;
    while (i < tag.size() && tag[i] != '"') {
      // Steps over the escaped character so that \" does not end the value. A trailing backslash
      // can push i past the end, which the check after the loop catches.
      if (tag[i] == '\\') ++i;
      ++i;
    }
    if (i >= tag.size()) break;
    std::string_view quoted = tag.substr(1, i - 1);
    tag.remove_prefix(i + 1);
    // The pair has already been removed from tag, so the scan goes on with the next one; with
    // duplicate keys the first wins.
    if (name != key) continue;
    std::string value;
    for (size_t j = 0; j < quoted.size(); ++j) {
      if (quoted[j] == '\\' && j + 1 < quoted.size()) {
        ++j;
        switch (quoted[j]) {
          case 'n':
            value.push_back('\n');
            break;
          case 't':
            value.push_back('\t');
            break;
          default:
            value.push_back(quoted[j]);
        }
      } else {
        value.push_back(quoted[j]);
      }
    }
    return value;
  }
  return std::nullopt;
}

TagValue Tag::Get(std::string_view key) const {
  TagValue v;
  std::optional<std::string> raw = Lookup(key);
  if (!raw) return v;
  v.present = true;
  v.raw = *raw;
  std::string_view rest = v.raw;
  size_t comma = rest.find(',');
  // Without a comma the count is npos and the name is the whole value.
  v.name = std::string(rest.substr(0, comma));
  // Each comma adds one option, even an empty one: "x,omitempty,string" gives two, and "-," gives
  // a single empty string.
  while (comma != std::string_view::npos) {
    rest.remove_prefix(comma + 1);
    comma = rest.find(',');
    v.options.emplace_back(rest.substr(0, comma));
  }
  return v;
}

}  // namespace peldor::base::reflect
