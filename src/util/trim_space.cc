#include "util/trim_space.h"

#include <cstdint>

namespace peldor::util {

bool IsSpaceRune(char32_t r) {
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

namespace {

uint8_t Byte(std::string_view s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

bool IsCont(std::string_view s, std::size_t i) {
  return i < s.size() && (Byte(s, i) & 0xC0) == 0x80;
}

// The length of the white-space character that starts at `i`, or 0 when there is none.
std::size_t SpaceAt(std::string_view s, std::size_t i) {
  uint8_t b = Byte(s, i);
  if (b < 0x80) return IsSpaceRune(b) ? 1 : 0;
  if ((b & 0xE0) == 0xC0 && IsCont(s, i + 1)) {
    char32_t r = (char32_t{b} & 0x1F) << 6 | (Byte(s, i + 1) & 0x3F);
    return IsSpaceRune(r) ? 2 : 0;
  }
  if ((b & 0xF0) == 0xE0 && IsCont(s, i + 1) && IsCont(s, i + 2)) {
    char32_t r =
        (char32_t{b} & 0x0F) << 12 | char32_t(Byte(s, i + 1) & 0x3F) << 6 | (Byte(s, i + 2) & 0x3F);
    return IsSpaceRune(r) ? 3 : 0;
  }
  return 0;
}

// The start of the UTF-8 character that ends just before `end`.
std::size_t LastCharStart(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && end - i < 3 && (Byte(s, i) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = SpaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = LastCharStart(s, end);
    if (start < begin || SpaceAt(s, start) != end - start) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace peldor::util
