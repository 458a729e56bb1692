/*
 * Turns bytes into base64 text and back, both through a 32-bit accumulator that holds one group:
 * three bytes, or four 6-bit values. Both directions treat the short last group apart from the
 * loop, and decoding reports the position of the byte it stopped at.
 */
#include "base/json/base64.h"

#include <fmt/format.h>

namespace peldor::base::json {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Error Corrupt(size_t at) {
  return Error::New(fmt::format("illegal base64 data at input byte {}", at));
}

}  // namespace

void AppendBase64(std::string& out, const std::uint8_t* data, size_t size) {
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // The bytes 4D 61 6E make 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One byte left over gives 8 bits, so two letters with the last four bits zero: 4D becomes
  // "TQ==".
  if (size - i == 1) {
    uint32_t v = uint32_t{data[i]} << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (size - i == 2) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
}

Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int have = 0;
  // Where the first '=' stood; npos while there has been none.
  size_t pad_at = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      if (pad_at == std::string_view::npos) pad_at = i;
      continue;
    }
    // Data after padding is blamed on the padding: "TQ==TQ" fails at byte 2.
    if (pad_at != std::string_view::npos) return {{}, Corrupt(pad_at)};
    int s = Sextet(c);
    if (s < 0) return {{}, Corrupt(i)};
    acc = (acc << 6) | static_cast<uint32_t>(s);
    if (++have == 4) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      have = 0;
    }
  }
  // A single letter carries 6 bits, too few for a byte.
  if (have == 1) return {{}, Corrupt(text.size())};
  if (have == 2) {
    // Two letters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232, and
    // 1232 >> 4 is 4D again. Three letters hold 18 bits with 2 of filler.
    out.push_back(static_cast<std::uint8_t>(acc >> 4));
  } else if (have == 3) {
    out.push_back(static_cast<std::uint8_t>(acc >> 10));
    out.push_back(static_cast<std::uint8_t>(acc >> 2));
  }
  // Padding is refused when no group is left open, as in "TWFu=", which fails at byte 4.
  if (have == 0 && pad_at != std::string_view::npos) return {{}, Corrupt(pad_at)};
  // An open group without any '=' counts as text cut short, so the position is the length: "TQ"
  // fails at byte 2.
  if (have != 0 && pad_at == std::string_view::npos) return {{}, Corrupt(text.size())};
  return {std::move(out), {}};
}

}  // namespace peldor::base::json
