/*
 * Checks the conversion between C++ values and PostgreSQL text form in both directions. SqlArg
 * renders a value as the text to bind, while scanText and parseArrayLiteral read text into a value
 * and yield an error that tests true when the input is refused. The cases sit on the edges of the
 * formats: sign, overflow, time offsets, quoting and NULL.
 */
#include "dbs/dbpq/dbpq_value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace peldor::dbs {
namespace {

using namespace std::chrono_literals;

TEST(DbpqValueTest, ArgumentTexts) {
  EXPECT_EQ(SqlArg(int64_t{-42}).Text(), "-42");
  EXPECT_EQ(SqlArg(true).Text(), "t");
  EXPECT_EQ(SqlArg(0.1).Text(), "0.1");
  EXPECT_EQ(SqlArg(std::numeric_limits<double>::infinity()).Text(), "Infinity");
  EXPECT_EQ(SqlArg(-std::numeric_limits<double>::infinity()).Text(), "-Infinity");
  EXPECT_EQ(SqlArg(std::nan("")).Text(), "NaN");
  EXPECT_EQ(SqlArg(Bytes{0x00, 0xab, 0xff}).Text(), "\\x00abff");
  EXPECT_TRUE(SqlArg(nullptr).IsNull());
  EXPECT_TRUE(SqlArg(std::optional<int64_t>()).IsNull());
  EXPECT_EQ(SqlArg(std::optional<int64_t>(3)).Text(), "3");
  // Elements are written quoted, with a backslash before a quote or a backslash, so an empty
  // string stays visible as "".
  EXPECT_EQ(SqlArg(std::vector<std::string>{"a\"b", "c\\d", ""}).Text(), R"({"a\"b","c\\d",""})");
  // NULL is left unquoted, which keeps a missing element apart from the four-letter string "NULL".
  EXPECT_EQ(SqlArg(std::vector<std::optional<int64_t>>{1, std::nullopt}).Text(), R"({"1",NULL})");
  // Nanoseconds are cut to the microsecond below, also before 1970.
  base::Time t = base::Time(1714566896s + 123456789ns);
  EXPECT_EQ(SqlArg(t).Text(), "2024-05-01 12:34:56.123456+00");
  EXPECT_EQ(SqlArg(base::Time(-1ns)).Text(), "1969-12-31 23:59:59.999999+00");
}

TEST(DbpqValueTest, TimestampTexts) {
  struct tsCase {
    const char* text;
    base::Time want;
  };
  // The offset is subtracted to reach UTC: 14:34:56+02 and 07:04:56-05:30 are both 12:34:56. A
  // text without an offset is read as UTC, and .5 means 500 ms, not 5 µs.
  const tsCase cases[] = {
      {"2024-05-01 12:34:56.123456+00", base::Time(1714566896s + 123456us)},
      {"2024-05-01 12:34:56+00", base::Time(1714566896s)},
      {"2024-05-01 12:34:56.5", base::Time(1714566896s + 500ms)},
      {"2024-05-01 14:34:56+02", base::Time(1714566896s)},
      {"2024-05-01 07:04:56-05:30", base::Time(1714566896s)},
      {"1969-12-31 23:59:59.999999+00", base::Time(-1us)},
  };
  for (const tsCase& c : cases) {
    // A fresh value for each case, so a result left by the previous case cannot satisfy the
    // comparison.
    base::Time got{};
    EXPECT_FALSE(scanText(c.text, &got)) << c.text;
    EXPECT_EQ(got, c.want) << c.text;
  }
  for (const char* bad : {"2024-05-01", "2024-13-01 00:00:00", "infinity", "2024-05-01 1:2:3 BC"}) {
    base::Time got{};
    EXPECT_TRUE(scanText(bad, &got)) << bad;
  }
}

TEST(DbpqValueTest, ArrayLiterals) {
  // In this raw string the fifth element holds \" and \\, which must come back as a bare quote and
  // a single backslash with the outer spaces kept.
  auto [items, err] = parseArrayLiteral(R"({1,"a,b",NULL,"NULL"," x\"y\\z ",plain text})");
  // The two assertions stop the test here, because the lines below index and dereference the
  // items.
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(*items[0], "1");
  EXPECT_EQ(*items[1], "a,b");
  EXPECT_FALSE(items[2].has_value());
  EXPECT_EQ(*items[3], "NULL");
  EXPECT_EQ(*items[4], " x\"y\\z ");
  EXPECT_EQ(*items[5], "plain text");
  EXPECT_TRUE(parseArrayLiteral("{}").value.empty());
  // An explicit bounds prefix is accepted and adds no element.
  EXPECT_EQ(parseArrayLiteral("[0:1]={7,8}").value.size(), 2u);
  // Refused are empty text, unclosed braces or quotes, nested arrays and a list without braces.
  for (const char* bad : {"", "{", "{1,2", "{{1},{2}}", "{\"a}", "1,2"}) {
    EXPECT_TRUE(parseArrayLiteral(bad).err) << bad;
  }
  std::vector<int64_t> ints;
  EXPECT_FALSE(scanText("{1,-2,3}", &ints));
  EXPECT_EQ(ints, (std::vector<int64_t>{1, -2, 3}));
  // A plain int64_t element has no way to hold NULL, so the scan must fail rather than invent a
  // number.
  EXPECT_TRUE(scanText("{1,NULL}", &ints));
}

TEST(DbpqValueTest, ScalarTexts) {
  int64_t i = 0;
  EXPECT_FALSE(scanText("9223372036854775807", &i));
  EXPECT_EQ(i, std::numeric_limits<int64_t>::max());
  // One above the int64_t maximum must be an error, not a wrapped or clamped value.
  EXPECT_TRUE(scanText("9223372036854775808", &i));
  EXPECT_TRUE(scanText("12x", &i));
  double d = 0;
  EXPECT_FALSE(scanText("-Infinity", &d));
  EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
  EXPECT_FALSE(scanText("NaN", &d));
  EXPECT_TRUE(std::isnan(d));
  Bytes b;
  EXPECT_FALSE(scanText("\\x00ff", &b));
  EXPECT_EQ(b, (Bytes{0x00, 0xff}));
  // An odd count of hex digits leaves half a byte, and the next case lacks the \x prefix.
  EXPECT_TRUE(scanText("\\x0", &b));
  EXPECT_TRUE(scanText("abc", &b));
  bool flag = false;
  EXPECT_FALSE(scanText("t", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(scanText("yes", &flag));
}

}  // namespace
}  // namespace peldor::dbs
