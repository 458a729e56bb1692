// Base64 (RFC 4648) in the standard and URL-safe alphabets, each with or without "=" padding.
// Decoding is strict: only the encoding's alphabet, padding exactly where the encoding requires
// it, no whitespace, and unused trailing bits zero. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::crypto {

struct Base64Encoding {
  bool url_safe = false;  // "-" and "_" instead of "+" and "/"
  bool padded = true;
};

inline constexpr Base64Encoding StdEncoding{false, true};
inline constexpr Base64Encoding RawStdEncoding{false, false};
inline constexpr Base64Encoding URLEncoding{true, true};
inline constexpr Base64Encoding RawURLEncoding{true, false};

std::string Base64Encode(Base64Encoding enc, std::string_view data);
std::string Base64Encode(Base64Encoding enc, std::span<const std::uint8_t> data);

// The bytes `text` encodes; "illegal base64 data at input byte N" when it is not in the
// encoding's form.
Result<std::string> Base64Decode(Base64Encoding enc, std::string_view text);

}  // namespace peldor::base::crypto
