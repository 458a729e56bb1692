/*
 * Checks objects against other JSON values and malformed text.
 */
#include "util/is_json.h"

#include <gtest/gtest.h>

namespace peldor::util {
namespace {

TEST(IsJSONTest, OnlyObjects) {
  for (const char* yes : {"{}", " {\"a\": [1, {\"b\": null}]} ", "{\"x\":\"\\u00e9\"}"}) {
    EXPECT_TRUE(IsJSON(yes)) << yes;
  }
  // Valid JSON that is no object fails like broken text does.
  for (const char* no : {"", "null", "[]", "1", "\"s\"", "{", "{\"a\":1}x", "{'a':1}"}) {
    EXPECT_FALSE(IsJSON(no)) << no;
  }
}

}  // namespace
}  // namespace peldor::util
