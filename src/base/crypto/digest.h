// Message digests and message authentication codes over byte strings. Pure functions, safe from
// any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace peldor::base::crypto {

using SHA1Digest = std::array<std::uint8_t, 20>;
using SHA256Digest = std::array<std::uint8_t, 32>;

SHA1Digest SHA1(std::string_view data);
SHA256Digest SHA256(std::string_view data);
// HMAC (RFC 2104) with SHA-256 of `data` under `key`; any key length.
SHA256Digest HmacSHA256(std::string_view key, std::string_view data);

}  // namespace peldor::base::crypto
