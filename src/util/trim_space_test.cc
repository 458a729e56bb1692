/*
 * Checks TrimSpace on empty, all-space, ASCII and multi-byte input.
 */
#include "util/trim_space.h"

#include <gtest/gtest.h>

namespace peldor::util {
namespace {

TEST(TrimSpaceTest, AsciiAndUnicodeSpaces) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Inner spaces stay ("x y"), and a multi-byte letter next to a trimmed space must come through
  // whole.
  const Case cases[] = {
      {"", ""},
      {"  ", ""},
      {" \t\n\v\f\rx y\r\n", "x y"},
      {"\u00a0x\u3000", "x"},
      {"\u2009\u2028x\u0085", "x"},
      {"\u00e9", "\u00e9"},  // é is not a space
      {"x\u00e9 ", "x\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace peldor::util
