/*
 * Converts with shifts, so the result does not depend on the machine's byte order.
 */
#include "util/little_endian.h"

#include <algorithm>

namespace peldor::util {

std::array<uint8_t, 4> UInt32ToByteArrayLE(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

uint32_t ByteArrayLEToUInt32(std::span<const uint8_t> bytes) {
  uint32_t v = 0;
  std::size_t n = std::min<std::size_t>(bytes.size(), 4);
  // {1, 2} gives 1 | 2 << 8 = 513. Widening first keeps the shift by 24 unsigned.
  for (std::size_t i = 0; i < n; ++i) v |= uint32_t{bytes[i]} << (8 * i);
  return v;
}

}  // namespace peldor::util
