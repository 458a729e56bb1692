// The bytes of the binary copy form: header, rows, trailer, and the hand-over in chunks.
#include "dbs/dbpq/copy_in_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace peldor::dbs {
namespace {

std::string ByteString(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(CopyInRowsTest, HeaderRowAndTrailer) {
  std::vector<std::string> sent;
  copyInRows rows([&](std::string& buf) {
    sent.push_back(buf);
    buf.clear();
    return base::Error{};
  });
  rows.beginRow(3);
  rows.int8(-2);
  // One second and 1,999 nanoseconds after the server's epoch: cut to 1,000,001 microseconds.
  rows.timestamptz(base::Time(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1)) +
                   std::chrono::nanoseconds(1000001999));
  rows.float8(-0.0);
  EXPECT_FALSE(rows.endRow());
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(rows.finish());
  ASSERT_EQ(sent.size(), 1u);
  const std::string want =
      ByteString(
          {'P', 'G', 'C', 'O', 'P', 'Y', '\n', 0xff, '\r', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      ByteString({0, 3}) +                                                        // fields
      ByteString({0, 0, 0, 8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}) +  // -2
      ByteString({0, 0, 0, 8, 0, 0, 0, 0, 0, 0x0f, 0x42, 0x41}) +                 // 1,000,001 us
      ByteString({0, 0, 0, 8, 0x80, 0, 0, 0, 0, 0, 0, 0}) +                       // -0.0
      ByteString({0xff, 0xff});                                                   // trailer
  EXPECT_EQ(sent[0], want);
}

TEST(CopyInRowsTest, TimesBeforeTheServersEpochAreCutTowardsThePast) {
  std::string got;
  copyInRows rows([&](std::string& buf) {
    got = buf;
    buf.clear();
    return base::Error{};
  });
  rows.timestamptz(base::Time(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1)) -
                   std::chrono::nanoseconds(1));
  EXPECT_FALSE(rows.finish());
  // -1 microsecond.
  EXPECT_EQ(got.substr(19, 12),
            ByteString({0, 0, 0, 8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

TEST(CopyInRowsTest, FullChunksAreHandedOverAtRowEndsAndAFailureComesBack) {
  std::vector<size_t> sizes;
  const base::Error refused = base::Error::New("refused");
  bool refuse = false;
  copyInRows rows([&](std::string& buf) {
    sizes.push_back(buf.size());
    buf.clear();
    return refuse ? refused : base::Error{};
  });
  // 19 header bytes, then rows of 26 bytes: a chunk of 64 KiB fills with the 2,520th row.
  int endedRows = 0;
  while (sizes.empty()) {
    rows.beginRow(2);
    rows.int8(endedRows);
    rows.int8(endedRows);
    ASSERT_FALSE(rows.endRow());
    ++endedRows;
  }
  EXPECT_EQ(endedRows, 2520);
  EXPECT_EQ(sizes[0], 19u + 2520u * 26u);
  EXPECT_TRUE(rows.pending().empty());
  refuse = true;
  rows.beginRow(1);
  rows.float8(1.5);
  EXPECT_TRUE(rows.finish().Is(refused));
}

}  // namespace
}  // namespace peldor::dbs
