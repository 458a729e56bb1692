/*
 * Runs Unescape over a table and compares text and error for each row, so a failure must also
 * return no partly decoded text: "ab%4" gives "" and not "ab".
 */
#include "base/http/url_escape.h"

#include <gtest/gtest.h>

namespace peldor::base::http {
namespace {

TEST(UrlEscape, DecodesEscapesAndPlusesAsAskedAndNamesAMalformedEscape) {
  const struct {
    std::string text;
    bool plusIsBlank;
    std::string decoded;
    std::string error;
  } cases[] = {
      {"a%2Fb+c", false, "a/b+c", ""},
      {"a%2fb+c", true, "a/b c", ""},
      {"", false, "", ""},
      {"%zz1", false, "", "invalid URL escape \"%zz\""},
      {"ab%4", true, "", "invalid URL escape \"%4\""},
      {"%", false, "", "invalid URL escape \"%\""},
  };
  for (const auto& c : cases) {
    auto [decoded, err] = Unescape(c.text, c.plusIsBlank);
    EXPECT_EQ(decoded, c.decoded) << c.text;
    // Success counts as an empty error text, which lets one comparison serve both kinds of row.
    EXPECT_EQ(err ? err.Text() : "", c.error) << c.text;
  }
}

}  // namespace
}  // namespace peldor::base::http
