/*
 * Runs a table of Set-Cookie header values through the parser at a fixed time and compares each
 * resulting cookie field by field, including headers that must yield no cookie.
 */
#include "base/http/client/cookie_jar.h"

#include <gtest/gtest.h>

namespace peldor::base::http {
namespace {

TEST(ParseSetCookieTest, Attributes) {
  // A fixed clock makes expiries exact: Max-Age=60 must give 1'700'000'060 even beside an Expires
  // date in 2015, while that date alone gives 1445412480 whatever the clock says.
  constexpr std::int64_t kNow = 1'700'000'000;
  struct Case {
    std::string header;
    std::optional<Cookie> want;
  } cases[] = {
      {"s=abc", Cookie{"s", "abc", "", "", false, false, 0}},
      {" s = a b ; Path=/sdk; Secure; HttpOnly", Cookie{"s", "a b", "", "/sdk", true, true, 0}},
      {"s=; domain=.Example.COM; path=relative",
       Cookie{"s", "", "example.com", "", false, false, 0}},
      {"s=v; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
       Cookie{"s", "v", "", "", false, false, kNow + 60}},
      {"s=v; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
       Cookie{"s", "v", "", "", false, false, 1445412480}},
      {"s=v; Max-Age=0", Cookie{"s", "v", "", "", false, false, 1}},
      {"s=v; Max-Age=soon", Cookie{"s", "v", "", "", false, false, 0}},
      {"novalue", std::nullopt},
      {"=v", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Cookie> got = ParseSetCookie(c.header, kNow);
    // Stops the test on a mismatch, so that neither optional is read while empty below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.header;
    // Both are empty here: the header was rejected as expected, and there are no fields to
    // compare.
    if (!got) continue;
    EXPECT_EQ(got->name, c.want->name) << c.header;
    EXPECT_EQ(got->value, c.want->value) << c.header;
    EXPECT_EQ(got->domain, c.want->domain) << c.header;
    EXPECT_EQ(got->path, c.want->path) << c.header;
    EXPECT_EQ(got->secure, c.want->secure) << c.header;
    EXPECT_EQ(got->http_only, c.want->http_only) << c.header;
    EXPECT_EQ(got->expires, c.want->expires) << c.header;
  }
}

}  // namespace
}  // namespace peldor::base::http
