/*
 * Encodes through OpenSSL's block encoder and then adapts its output to the URL-safe or unpadded
 * form. Decoding is done by hand, because it has to refuse loose input and name the offending
 * byte. It strips the padding, gathers six bits per character in an accumulator, emits a byte
 * whenever eight are ready, and finally checks the bits left over.
 */
#include "base/crypto/base64.h"

#include <openssl/evp.h>

#include <string>

namespace peldor::base::crypto {
namespace {

// Gives the character's value from 0 to 63, or -1 outside the chosen alphabet. That includes "="
// and whitespace, so the decoding loop rejects them too.
int SextetOf(Base64Encoding enc, char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (enc.url_safe ? '-' : '+')) return 62;
  if (c == (enc.url_safe ? '_' : '/')) return 63;
  return -1;
}

Error IllegalAt(std::size_t at) {
  return Error::New("illegal base64 data at input byte " + std::to_string(at));
}

}  // namespace

std::string Base64Encode(Base64Encoding enc, std::string_view data) {
  // Four characters for each started group of three bytes: 1 byte gives 4, 4 bytes give 8.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  // EVP_EncodeBlock writes the standard padded form and a terminating NUL.
  std::string block(out.size() + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.assign(block.data(), static_cast<std::size_t>(n));
  if (enc.url_safe) {
    for (char& c : out) {
      if (c == '+') c = '-';
      if (c == '/') c = '_';
    }
  }
  if (!enc.padded) {
    while (!out.empty() && out.back() == '=') out.pop_back();
  }
  return out;
}

std::string Base64Encode(Base64Encoding enc, std::span<const std::uint8_t> data) {
  return Base64Encode(enc,
                      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<std::string> Base64Decode(Base64Encoding enc, std::string_view text) {
  // Counts the characters before the padding; at most two "=" are taken off below.
  std::size_t body = text.size();
  if (enc.padded) {
    if (text.size() % 4 != 0) return {{}, IllegalAt(text.size() - text.size() % 4)};
    while (body > 0 && text.size() - body < 2 && text[body - 1] == '=') --body;
  }
  // A single leftover character carries six bits, too few for a byte: unpadded "TWFuT" fails at 5.
  if (body % 4 == 1) return {{}, IllegalAt(body)};
  std::string out;
  // The extra 2 covers a last group of two or three characters, which yields one or two bytes.
  out.reserve(body / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body; ++i) {
    int s = SextetOf(enc, text[i]);
    if (s < 0) return {{}, IllegalAt(i)};
    // Older bits fall off the top of the unsigned accumulator harmlessly, as no more than the
    // lowest 12 are needed.
    acc = (acc << 6) | static_cast<std::uint32_t>(s);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // A padded text pads exactly the missing characters of its last group.
  if (enc.padded && body % 4 != 0 && text.size() - body != 4 - body % 4) {
    return {{}, IllegalAt(body)};
  }
  // Leftover bits must be zero, so that a byte string has one spelling. "TQ==" gives 19 * 64 + 16
  // = 1232: the byte is 1232 >> 4 = 77 ("M") and the low four bits are 0. "TR==" gives 1233,
  // leaves 1, and fails at byte 1.
  if ((acc & ((1u << bits) - 1)) != 0) return {{}, IllegalAt(body == 0 ? 0 : body - 1)};
  return {std::move(out), {}};
}

}  // namespace peldor::base::crypto
