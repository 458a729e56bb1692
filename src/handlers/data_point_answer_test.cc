/*
 * Holds the hand-written answer to the output of the JSON producer: both are given the same rows
 * and the bodies must match byte for byte. Expected text is therefore not spelled out here, and a
 * change to the DataPoint record or to the producer shows up as a mismatch. The finite-value check
 * is tested on its own.
 */
#include "handlers/data_point_answer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/openapi/server/media.h"
#include "base/reflect/value.h"
#include "handlers/request_test_util.h"

namespace peldor::handlers {
namespace {

// What the JSON producer writes for the same rows as DataPoint records.
std::string ProducerBody(const dataPointRows& rows) {
  // Goes through dataPointsOf, so the comparison covers that conversion as well as the producer.
  std::vector<rest::models::DataPoint> points = dataPointsOf(rows);
  std::string body;
  EXPECT_FALSE(base::openapi::server::JSONProducer()(body, base::reflect::Value::Of(points)));
  return body;
}

dbs::CidMid Edition(std::string cid, dbs::MID mid) {
  dbs::CidMid e;
  e.CID.value = std::move(cid);
  e.MID = mid;
  return e;
}

// Combines each value with each edition, 13 times 4 rows, so that every kind of number follows
// every kind of edition text.
TEST(DataPointsOKTest, WritesTheBytesOfTheJSONProducer) {
  dataPointRows rows;
  // Texts that need quoting, HTML characters (kept as they are) and non-ASCII ones.
  rows.editions = {Edition("cpu.usage.average", 7), Edition("a\"b\\c<d>&e\n\x01\xe2\x80\xa8", 0),
                   Edition("", -3), Edition("m\xc3\xa9moire\xff", 9223372036854775807)};
  // Includes both zeros, the extremes of double, and neighbouring powers of ten such as 1e20 and
  // 1e21 or 1e-6 and 1e-7, where number text commonly switches between plain and exponent form.
  const double values[] = {0,
                           -0.0,
                           1.5,
                           100,
                           1e21,
                           1e20,
                           1e-6,
                           1e-7,
                           -2.5e-9,
                           123456789.125,
                           3.4028234663852886e38,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min()};
  int64_t n = 0;
  for (double v : values) {
    for (std::size_t e = 0; e < rows.editions.size(); ++e) {
      // The first address is 0 * 97 - 5 = -5 and the next is 92, so a negative address is written
      // too.
      rows.rows.push_back(
          {.edition = e, .rsrcAddr = n * 97 - 5, .tsSec = 1700000000 + n, .val = v});
      ++n;
    }
  }
  testutil::RecordingWriter w;
  // The rows are copied into the answer, which leaves them intact for the comparison below.
  dataPointsOK(rows).WriteResponse(w, base::openapi::server::JSONProducer());
  EXPECT_EQ(w.status_, 200);
  EXPECT_EQ(w.body_, ProducerBody(rows));
}

TEST(DataPointsOKTest, ALongAnswerGoesOutInPiecesThatJoinUp) {
  dataPointRows rows;
  rows.editions = {Edition("cpu", 1), Edition("mem", 2)};
  for (int64_t i = 0; i < 60000; ++i) {
    // Editions alternate from row to row, so a wrong edition index would show at once. Dividing by
    // 7 gives long fractions, which make the body grow quickly.
    rows.rows.push_back({.edition = static_cast<std::size_t>(i % 2),
                         .rsrcAddr = i / 10,
                         .tsSec = 1600000000 + i / 20,
                         .val = static_cast<double>(i) / 7});
  }
  testutil::RecordingWriter w;
  dataPointsOK(rows).WriteResponse(w, base::openapi::server::JSONProducer());
  // Guards the test itself: with a piece limit of one mebibyte, a body above two must have been
  // split. A smaller body could pass without testing the joins.
  ASSERT_GT(w.body_.size(), std::size_t{2} << 20);
  EXPECT_EQ(w.body_, ProducerBody(rows));
}

TEST(DataPointsOKTest, OnlyFiniteValuesHaveAJSONForm) {
  dataPointRows rows;
  rows.editions = {Edition("cpu", 1)};
  rows.rows = {{.val = 1}, {.val = -1e300}};
  EXPECT_TRUE(allFinite(rows));
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    rows.rows.push_back({.val = bad});
    EXPECT_FALSE(allFinite(rows));
    // Removed again so that each bad value is tested as the sole one among finite values.
    rows.rows.pop_back();
  }
}

}  // namespace
}  // namespace peldor::handlers
