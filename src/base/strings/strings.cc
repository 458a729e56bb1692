/*
 * Trims, splits and folds text without copying it, except where a changed string is returned.
 * Trimming works rune by rune: DropFront and DropBack decode one rune at an end, ask a predicate
 * and shorten the view until it says no. Splitting by a separator and case folding work on bytes.
 */
#include "base/strings/strings.h"

#include <algorithm>

#include "base/utf8/utf8.h"

namespace peldor::base::strings {
namespace {

// Decodes the cutset anew for each rune asked about, so the cost grows with its length. An empty
// cutset matches nothing, and an invalid byte in the text, decoded as RuneError, matches a U+FFFD
// in the cutset.
bool InCutset(char32_t r, std::string_view cutset) {
  while (!cutset.empty()) {
    const utf8::DecodedRune d = utf8::DecodeRune(cutset);
    if (d.rune == r) return true;
    cutset.remove_prefix(d.width);
  }
  return false;
}

// Removes leading runes for which `drop` holds; an invalid byte is offered as RuneError.
template <class Drop>
std::string_view DropFront(std::string_view s, Drop drop) {
  while (!s.empty()) {
    const utf8::DecodedRune d = utf8::DecodeRune(s);
    if (!drop(d)) break;
    s.remove_prefix(d.width);
  }
  return s;
}

// The mirror of DropFront: it must decode from the end, because the width of the last rune is not
// known beforehand.
template <class Drop>
std::string_view DropBack(std::string_view s, Drop drop) {
  while (!s.empty()) {
    const utf8::DecodedRune d = utf8::DecodeLastRune(s);
    if (!drop(d)) break;
    s.remove_suffix(d.width);
  }
  return s;
}

bool SpaceRune(const utf8::DecodedRune& d) { return !d.Invalid() && IsSpace(d.rune); }

}  // namespace

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  return DropBack(DropFront(s, SpaceRune), SpaceRune);
}

std::string_view TrimLeft(std::string_view s, std::string_view cutset) {
  return DropFront(s, [cutset](const utf8::DecodedRune& d) { return InCutset(d.rune, cutset); });
}

std::string_view TrimRight(std::string_view s, std::string_view cutset) {
  return DropBack(s, [cutset](const utf8::DecodedRune& d) { return InCutset(d.rune, cutset); });
}

std::string_view Trim(std::string_view s, std::string_view cutset) {
  return TrimRight(TrimLeft(s, cutset), cutset);
}

std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  if (sep.empty()) {
    while (!s.empty()) {
      const std::size_t width = utf8::DecodeRune(s).width;
      parts.push_back(s.substr(0, width));
      s.remove_prefix(width);
    }
    return parts;
  }
  // Matches are found from the left and do not overlap: ":::" by "::" gives "" and ":". Without a
  // further match substr(0, npos) takes the whole rest, which may be empty, so "a," by "," ends
  // with an empty piece.
  for (;;) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + sep.size());
  }
}

// The range check keeps non-letters apart that differ only by 0x20, such as '[' and '{', and
// leaves the bytes of multi-byte runes alone.
char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b,
                            [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

}  // namespace peldor::base::strings
