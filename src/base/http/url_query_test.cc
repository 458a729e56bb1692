/*
 * Checks values and error together for each query, since ParseQuery can return both at once.
 */
#include "base/http/url_query.h"

#include <gtest/gtest.h>

namespace peldor::base::http {
namespace {

TEST(UrlQuery, ReadsPairsInOrderAndKeepsTheRestPastABadOne) {
  // In the last row both pairs are bad and the first one's error wins. It reads "%g" and not
  // "%g=", because the key is split off at "=" before it is decoded.
  const struct {
    std::string query;
    QueryValues values;
    std::string error;
  } cases[] = {
      {"", {}, ""},
      {"a=1&b=x+y&a=2", {{"a", {"1", "2"}}, {"b", {"x y"}}}, ""},
      {"flag&&k%2E1=%2F&e=", {{"flag", {""}}, {"k.1", {"/"}}, {"e", {""}}}, ""},
      {"a=1=2", {{"a", {"1=2"}}}, ""},
      {"a=1;b=2&c=3", {{"c", {"3"}}}, "invalid semicolon separator in query"},
      {"a=%zz&k%g=1&c=3", {{"c", {"3"}}}, "invalid URL escape \"%zz\""},
      {"k%g=1&a=%zz", {}, "invalid URL escape \"%g\""},
  };
  for (const auto& c : cases) {
    auto [values, err] = ParseQuery(c.query);
    EXPECT_EQ(values, c.values) << c.query;
    EXPECT_EQ(err ? err.Text() : "", c.error) << c.query;
  }
}

}  // namespace
}  // namespace peldor::base::http
