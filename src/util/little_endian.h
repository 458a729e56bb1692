// Little-endian conversion of 32-bit values, as the provider query summaries store their hash.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace peldor::util {

// The 4 bytes of `v`, least significant first.
std::array<uint8_t, 4> UInt32ToByteArrayLE(uint32_t v);

// The value whose bytes, least significant first, are the first 4 of `bytes`; missing bytes
// count as 0 and bytes beyond the fourth are ignored.
uint32_t ByteArrayLEToUInt32(std::span<const uint8_t> bytes);

}  // namespace peldor::util
