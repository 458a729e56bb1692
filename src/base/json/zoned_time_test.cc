/*
 * Runs times with offsets through the JSON decoder and encoder as fields of a small record, one
 * required and one optional. The tests cover the round trip of text and offset, the decoded
 * instant, the exact error messages, the handling of null and the upper year limit on writing.
 */
#include "base/json/zoned_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace zonedtest {

namespace gofmt = peldor::base::gofmt;
namespace json = peldor::base::json;

struct Sample {
  gofmt::ZonedTime At;
  std::optional<gofmt::ZonedTime> Since;
};
// The field name inside the json tag is the key in the text and also appears in error messages, as
// in "Sample.at".
PELDOR_RECORD(Sample, "types", PELDOR_FIELD(At, R"(json:"at")"),
              PELDOR_FIELD(Since, R"(json:"since,omitempty")"))

TEST(ZonedTimeJson, KeepsTheOffsetAsWritten) {
  struct Case {
    const char* in;
    const char* out;
    int offset;
  };
  // Offsets are in seconds: +02:00 is 2 * 3600 = 7200 and -05:30 is -(5 * 3600 + 30 * 60) =
  // -19800. Writing normalizes some forms: .120 becomes .12, a comma before the fraction becomes a
  // point, and +00:00 becomes Z. The last case shows that omitempty drops an unset optional but
  // keeps a set one holding year 1.
  const Case cases[] = {
      {R"({"at":"2024-03-01T10:00:00.5+02:00"})", R"({"at":"2024-03-01T10:00:00.5+02:00"})", 7200},
      {R"({"at":"2024-03-01T10:00:00Z"})", R"({"at":"2024-03-01T10:00:00Z"})", 0},
      {R"({"at":"2024-03-01T10:00:00.120-05:30"})", R"({"at":"2024-03-01T10:00:00.12-05:30"})",
       -19800},
      {R"({"at":"2024-03-01T10:00:00,000000001+00:00","since":"0001-01-01T00:00:00Z"})",
       R"({"at":"2024-03-01T10:00:00.000000001Z","since":"0001-01-01T00:00:00Z"})", 0},
  };
  for (const Case& c : cases) {
    Sample s;
    ASSERT_FALSE(json::Unmarshal(c.in, s)) << c.in;
    EXPECT_EQ(s.At.offset_seconds, c.offset) << c.in;
    auto [text, err] = json::Marshal(s);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(text, c.out);
  }
}

TEST(ZonedTimeJson, ReadsTheInstant) {
  Sample s;
  ASSERT_FALSE(json::Unmarshal(R"({"at":"2024-03-01T10:00:00.5+02:00"})", s));
  // 10:00 at +02:00 is 08:00 UTC, and the half second is kept apart in nanos.
  EXPECT_EQ(s.At.unix_seconds, 1709280000);
  EXPECT_EQ(s.At.nanos, 500000000);
  EXPECT_FALSE(s.Since.has_value());
}

TEST(ZonedTimeJson, RefusesWhatIsNoTimeText) {
  struct Case {
    const char* in;
    const char* error;
  };
  // A wrong JSON kind is reported with the field and type, whereas a string that fails to parse
  // gives the time parser's own message.
  const Case cases[] = {
      {R"({"at":12})",
       "json: cannot unmarshal number into Go struct field Sample.at of type "
       "time.Time"},
      {R"({"at":{}})",
       "json: cannot unmarshal object into Go struct field Sample.at of type "
       "time.Time"},
      {R"({"at":[]})",
       "json: cannot unmarshal array into Go struct field Sample.at of type "
       "time.Time"},
      {R"({"at":"yesterday"})", R"(parsing time "yesterday" as "2006-01-02T15:04:05Z07:00": )"
                                R"(cannot parse "yesterday" as "2006")"},
  };
  for (const Case& c : cases) {
    Sample s;
    peldor::base::Error err = json::Unmarshal(c.in, s);
    EXPECT_EQ(peldor::base::ErrorString(err), c.error) << c.in;
  }
}

TEST(ZonedTimeJson, NullLeavesTheTime) {
  Sample s;
  // A nonzero start value shows that null leaves the field untouched instead of clearing it.
  s.At.unix_seconds = 42;
  ASSERT_FALSE(json::Unmarshal(R"({"at":null,"since":null})", s));
  EXPECT_EQ(s.At.unix_seconds, 42);
  EXPECT_FALSE(s.Since.has_value());
}

TEST(ZonedTimeJson, AYearOutOfRangeFailsTheWrite) {
  Sample s;
  s.At.unix_seconds = 253402300800;  // 10000-01-01
  auto [text, err] = json::Marshal(s);
  EXPECT_EQ(err.Text(),
            "json: error calling MarshalText for type time.Time: Time.MarshalText: year outside of "
            "range [0,9999]");
}

}  // namespace zonedtest
