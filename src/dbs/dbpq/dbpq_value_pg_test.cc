// Values sent as arguments and read back from the server keep every bit: integers at their
// limits, doubles down to the smallest subnormal and the non-finite ones, text with quotes and
// UTF-8, every byte value, times (cut to the server's microseconds), arrays and NULL.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_table.h"
#include "testing/pg.h"

namespace peldor::dbs {
namespace {

using namespace std::chrono_literals;

// Gives each test its own Dbpq. RoundTrip passes a value through the argument's text form, the
// server's parsing and printing, and the scanner, so a single comparison covers the whole path.
class DbpqValuePg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    db_ =
        dbpqOpen(peldor::testing::TestPgConnString("peldor_db"), {2, 2, 3600},
                 [](const base::Context& ctx, DbpqOrTx& db) { return getCurrentRevision(db, ctx); })
            .dbpq;
  }

  // The value sent as $1, cast to `type` by the server, and read back.
  template <class T>
  T RoundTrip(const T& v, const std::string& type) {
    T out{};
    base::Error err =
        db_->queryRow([&](const Scanner& r) { return r.Scan(&out); }, "SELECT $1::" + type, {v});
    // EXPECT rather than ASSERT, because the ASSERT macros cannot be used in a function that
    // returns a value. After a failed query the value-initialized out is returned.
    EXPECT_FALSE(err) << type << ": " << err.Text();
    return out;
  }

  std::unique_ptr<Dbpq> db_;
};

TEST_F(DbpqValuePg, Integers) {
  for (int64_t v : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::max(),
                    std::numeric_limits<int64_t>::min()}) {
    EXPECT_EQ(RoundTrip(v, "bigint"), v);
  }
  // The int32_t values go through their own scanText overload, whose limits are narrower.
  for (int32_t v : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(RoundTrip(v, "integer"), v);
  }
  EXPECT_EQ(RoundTrip(true, "boolean"), true);
  EXPECT_EQ(RoundTrip(false, "boolean"), false);
}

TEST_F(DbpqValuePg, DoublesKeepEveryBit) {
  using lim = std::numeric_limits<double>;
  for (double v :
       {0.0, -0.0, 0.1, 1.0 / 3.0, -2.5e-300, 1e308, lim::max(), lim::lowest(), lim::min(),
        lim::denorm_min(), lim::epsilon(), lim::infinity(), -lim::infinity()}) {
    double got = RoundTrip(v, "float8");
    // The sign is compared apart because -0.0 == 0.0 is true, so equality alone would miss a lost
    // minus.
    EXPECT_EQ(std::signbit(got), std::signbit(v)) << v;
    EXPECT_EQ(got, v) << v;
  }
  // NaN is unequal to itself, so it cannot join the loop above.
  EXPECT_TRUE(std::isnan(RoundTrip(std::nan(""), "float8")));
  EXPECT_EQ(RoundTrip(0.1f, "float4"), 0.1f);
}

TEST_F(DbpqValuePg, Texts) {
  // The last text looks like a placeholder, a comment and a statement; bound as an argument, it
  // must come back as plain data.
  for (const std::string& v : {std::string(""), std::string("it's \"quoted\" \\ back\\slash"),
                               std::string("tab\tnew\nline"), std::string("Grüße, 日本語, 😀"),
                               std::string("$1 -- ; DROP TABLE x")}) {
    EXPECT_EQ(RoundTrip(v, "text"), v);
  }
}

TEST_F(DbpqValuePg, EveryByteValue) {
  Bytes all;
  // The index is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(RoundTrip(all, "bytea"), all);
  // No bytes travel as a bare "\x", which must not be taken for malformed input.
  EXPECT_EQ(RoundTrip(Bytes{}, "bytea"), Bytes{});
}

TEST_F(DbpqValuePg, TimesCutToMicroseconds) {
  const base::Time t = base::Time(1714566896s + 123456789ns);
  EXPECT_EQ(RoundTrip(t, "timestamptz"), base::Time(1714566896s + 123456us));
  // A timestamp is printed without an offset, so this also checks that such text is read as UTC.
  EXPECT_EQ(RoundTrip(t, "timestamp"), base::Time(1714566896s + 123456us));
  // One nanosecond before midnight on 1920-01-14. Flooring gives 23:59:59.999999 of the day
  // before, where truncation towards zero would give midnight itself.
  const base::Time before1970 = base::Time(-86400s * 365 * 50 - 1ns);
  EXPECT_EQ(RoundTrip(before1970, "timestamptz"),
            std::chrono::floor<std::chrono::microseconds>(before1970));
  // More than two centuries after 1970 and a whole number of microseconds, so it must return
  // unchanged.
  const base::Time far = base::Time(std::chrono::sys_days(std::chrono::year(2200) / 12 / 31) + 23h);
  EXPECT_EQ(RoundTrip(far, "timestamptz"), far);
}

TEST_F(DbpqValuePg, Arrays) {
  const std::vector<int64_t> ints = {1, -2, std::numeric_limits<int64_t>::max()};
  EXPECT_EQ(RoundTrip(ints, "bigint[]"), ints);
  EXPECT_EQ(RoundTrip(std::vector<int64_t>{}, "bigint[]"), std::vector<int64_t>{});
  // Most of these would change meaning without quotes or escapes: a comma would split the element,
  // NULL would become a null, outer blanks would vanish. The server leaves "plain" unquoted, so
  // both branches of the parser run.
  const std::vector<std::string> texts = {"plain", "with,comma", "{braces}", "\"q\"", "back\\slash",
                                          "NULL",  "",           " spaced ", "日本"};
  EXPECT_EQ(RoundTrip(texts, "text[]"), texts);
  const std::vector<double> doubles = {0.1, -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::denorm_min()};
  EXPECT_EQ(RoundTrip(doubles, "float8[]"), doubles);
  const std::vector<std::optional<int64_t>> withNull = {1, std::nullopt, 3};
  std::optional<std::string> text;
  // The server renders the array as text, with * for NULL, because a vector destination refuses
  // NULL elements on the way back.
  ASSERT_FALSE(db_->queryRow([&](const Scanner& r) { return r.Scan(&text); },
                             "SELECT array_to_string($1::bigint[], ',', '*')", {withNull}));
  EXPECT_EQ(text, "1,*,3");
}

TEST_F(DbpqValuePg, Null) {
  // Starts at 5 so that an empty result proves the scan reset it.
  std::optional<int64_t> got = 5;
  ASSERT_FALSE(db_->queryRow([&](const Scanner& r) { return r.Scan(&got); }, "SELECT $1::bigint",
                             {std::optional<int64_t>()}));
  EXPECT_FALSE(got.has_value());
  int64_t plain = 0;
  base::Error err =
      db_->queryRow([&](const Scanner& r) { return r.Scan(&plain); }, "SELECT NULL::bigint");
  // A plain destination has no way to hold NULL. The message is searched for a part, as the
  // column's index and name are put in front.
  EXPECT_NE(err.Text().find("converting NULL"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace peldor::dbs
