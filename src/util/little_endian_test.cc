/*
 * Checks both directions against known bytes, then that a value survives the trip there and back.
 */
#include "util/little_endian.h"

#include <gtest/gtest.h>

#include <vector>

namespace peldor::util {
namespace {

TEST(LittleEndianTest, ToUInt32) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t want;
  };
  // Covers short, empty, exact and overlong input; the two 0xff bytes after the fourth must not
  // change the result.
  const Case cases[] = {
      {{1, 2}, 513},
      {{}, 0},
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {{0x78, 0x56, 0x34, 0x12, 0xff, 0xff}, 0x12345678},
      {{0xff, 0xff, 0xff, 0xff}, 0xffffffff},
  };
  for (const Case& c : cases) EXPECT_EQ(ByteArrayLEToUInt32(c.bytes), c.want);
}

TEST(LittleEndianTest, FromUInt32AndBack) {
  // 513 is 2 * 256 + 1, so the low byte 1 comes first.
  EXPECT_EQ(UInt32ToByteArrayLE(513), (std::array<uint8_t, 4>{1, 2, 0, 0}));
  for (uint32_t v : {0u, 1u, 513u, 0x12345678u, 0xffffffffu}) {
    EXPECT_EQ(ByteArrayLEToUInt32(UInt32ToByteArrayLE(v)), v);
  }
}

}  // namespace
}  // namespace peldor::util
