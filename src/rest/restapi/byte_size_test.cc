/*
 * Runs ParseByteSize over two tables, one pairing accepted texts with exact byte counts and one of
 * texts it must refuse with an error that quotes them.
 */
#include "rest/restapi/byte_size.h"

#include <gtest/gtest.h>

#include <string>

namespace peldor::rest::restapi {
namespace {

struct SizeCase {
  std::string text;
  int64_t bytes;
};

class ByteSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSizes, EveryUnitIsAPowerOfAThousand) {
  auto [bytes, err] = ParseByteSize(GetParam().text);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(bytes, GetParam().bytes);
}

// The fractional rows pin the scaling: "1.5m" is 1.5 times 1,000,000, and "0.5k" comes to 500
// although its number is below one.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ByteSizes,
    ::testing::Values(SizeCase{"0", 0}, SizeCase{"512", 512}, SizeCase{"512b", 512},
                      SizeCase{"2k", 2000}, SizeCase{"2KiB", 2000}, SizeCase{"2kb", 2000},
                      SizeCase{"2 KiB", 2000}, SizeCase{"1MiB", 1000000}, SizeCase{"1M", 1000000},
                      SizeCase{"1.5m", 1500000}, SizeCase{"3Gi", 3000000000},
                      SizeCase{"1tB", 1000000000000}, SizeCase{"2PIB", 2000000000000000},
                      SizeCase{"0.5k", 500}));

class BadByteSizes : public ::testing::TestWithParam<std::string> {};

TEST_P(BadByteSizes, AreRefusedNamingTheText) {
  auto [bytes, err] = ParseByteSize(GetParam());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "invalid size: '" + GetParam() + "'");
}

// The last row has a valid form but is out of range: 99,999,999,999 times 10^15 is about 10^26,
// while int64_t ends near 9.2 times 10^18. It gets the same message as a malformed text.
INSTANTIATE_TEST_SUITE_P(Refused, BadByteSizes,
                         ::testing::Values("", "1xb", "k", "1e", "2EiB", "1  k", " 1k", "1k ",
                                           "1.k", ".5k", "1kbb", "1ik", "-1", "1,5k",
                                           "99999999999p"));

}  // namespace
}  // namespace peldor::rest::restapi
