/*
 * Runs one table of texts through the optional overload of TimeStr2Int64, then checks the pointer
 * overload directly with a value and with null.
 */
#include "util/time_str.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace peldor::util {
namespace {

TEST(TimeStrTest, TimeStr2Int64) {
  // Differs from every valid result in the table, so a default cannot pass for a parsed time.
  constexpr int64_t kDefault = 42;
  struct Case {
    std::optional<std::string> in;
    int64_t want;
    bool bad;
  };
  // 12:34:56.5 at +02:00 is 10:34:56.5 UTC; the half second is dropped, which gives the same
  // 1714559696 as the "Z" form. The twenty nines overflow 64 bits and are no date either.
  const Case cases[] = {
      {std::nullopt, kDefault, false},
      {"", kDefault, false},
      {"0", 0, false},
      {"1714559696", 1714559696, false},
      {"+5", 5, false},
      {"-1", kDefault, true},
      {"1970-01-01T00:00:00Z", 0, false},
      {"1969-12-31T23:59:59Z", kDefault, true},
      {"1969-12-31T23:59:59.5Z", kDefault, true},
      {"2024-05-01T12:34:56.5+02:00", 1714559696, false},
      {"2024-05-01T10:34:56Z", 1714559696, false},
      {"2024-05-01 10:34:56Z", kDefault, true},
      {"2024-05-01T10:34:56", kDefault, true},
      {"99999999999999999999", kDefault, true},
      {"soon", kDefault, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.value_or("<absent>"));
    auto [got, err] = TimeStr2Int64(c.in, kDefault);
    EXPECT_EQ(got, c.want);
    if (c.bad) {
      EXPECT_EQ(err.Text(), "Error: Bad input");
      EXPECT_TRUE(err.Is(ErrBadInput()));
    } else {
      EXPECT_FALSE(err) << err.Text();
    }
  }
  std::string zero = "0";
  EXPECT_EQ(TimeStr2Int64(&zero, kDefault).value, 0);
  EXPECT_EQ(TimeStr2Int64(static_cast<const std::string*>(nullptr), kDefault).value, kDefault);
}

}  // namespace
}  // namespace peldor::util
