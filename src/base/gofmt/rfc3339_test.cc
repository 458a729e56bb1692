/*
 * Exercises the parser, both text layouts and the conversion to nanosecond timestamps. Tables pair
 * input text with the expected instant, offset and zone name, or with the full error message.
 * Other tests start from known instants and compare the printed text, and one sends text through
 * parsing and formatting and expects it back unchanged. Years 0 and 9999, the epoch and leap days
 * recur because the arithmetic changes there.
 */
#include "base/gofmt/rfc3339.h"

#include <gtest/gtest.h>

#include <chrono>

namespace peldor::base::gofmt {
namespace {

using namespace std::chrono_literals;

TEST(RFC3339Test, Parse) {
  struct Case {
    const char* in;
    // The instant in UTC, with the written offset already taken out: 12:34:56 at +02:00 is 7200
    // less than the same clock time with Z.
    int64_t unix_seconds;
    int32_t nanos;
    int offset;
    const char* zone;
  };
  // The row just before the epoch expects -1 second plus 900000000 ns, since the fraction counts
  // forward from the second. The twelve-digit fraction is cut to nine digits, and a comma works
  // like a point.
  const Case cases[] = {
      {"2024-05-01T12:34:56.5+02:00", 1714559696, 500000000, 7200, ""},
      {"2024-05-01T1:34:56,5Z", 1714527296, 500000000, 0, "UTC"},
      {"2024-05-01T12:34:56Z", 1714566896, 0, 0, "UTC"},
      {"2024-05-01T12:34:56-07:30", 1714593896, 0, -27000, ""},
      {"2024-05-01T12:34:56+00:00", 1714566896, 0, 0, ""},
      {"2024-05-01T12:34:56.123456789123Z", 1714566896, 123456789, 0, "UTC"},
      {"2024-02-29T00:00:00Z", 1709164800, 0, 0, "UTC"},
      {"2000-02-29T00:00:00Z", 951782400, 0, 0, "UTC"},
      {"1969-12-31T23:59:59.9Z", -1, 900000000, 0, "UTC"},
      {"0000-01-01T00:00:00Z", -62167219200, 0, 0, "UTC"},
      {"9999-12-31T23:59:59Z", 253402300799, 0, 0, "UTC"},
      {"2024-05-01T12:34:56+24:00", 1714480496, 0, 86400, ""},
  };
  for (const Case& c : cases) {
    const Result<ZonedTime> r = ParseRFC3339(c.in);
    // A failed parse ends the test here, before the fields of an empty result are compared.
    ASSERT_FALSE(r.err) << c.in << ": " << r.err.Text();
    EXPECT_EQ(r.value.unix_seconds, c.unix_seconds) << c.in;
    EXPECT_EQ(r.value.nanos, c.nanos) << c.in;
    EXPECT_EQ(r.value.offset_seconds, c.offset) << c.in;
    EXPECT_EQ(r.value.zone_name, c.zone) << c.in;
  }
}

TEST(RFC3339Test, ParseErrors) {
  // Two shapes of message occur. Text that does not fit the layout names the layout and the
  // element that failed, while a well-formed number out of range, or text left over at the end,
  // gets a short message without the layout. The row with both day 32 and hour 24 fixes the order
  // of checks: the hour is reported, because the day waits until the whole text is read.
  const std::pair<const char*, const char*> cases[] = {
      {"x", R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")"},
      {"2024-05-01t12:34:56Z",
       R"(parsing time "2024-05-01t12:34:56Z" as "2006-01-02T15:04:05Z07:00": cannot parse "t12:34:56Z" as "T")"},
      {"2024-05-01T12:34:56z",
       R"(parsing time "2024-05-01T12:34:56z" as "2006-01-02T15:04:05Z07:00": cannot parse "z" as "Z07:00")"},
      {"2024-5-01T12:34:56Z",
       R"(parsing time "2024-5-01T12:34:56Z" as "2006-01-02T15:04:05Z07:00": cannot parse "5-01T12:34:56Z" as "01")"},
      {"2024-05-01T12:34:56",
       R"(parsing time "2024-05-01T12:34:56" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2024-05-01T12:34:56+0200",
       R"(parsing time "2024-05-01T12:34:56+0200" as "2006-01-02T15:04:05Z07:00": cannot parse "+0200" as "Z07:00")"},
      {"2024-05-01 12:34:56Z",
       R"(parsing time "2024-05-01 12:34:56Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 12:34:56Z" as "T")"},
      {"2024-02-30T00:00:00Z", R"(parsing time "2024-02-30T00:00:00Z": day out of range)"},
      {"2023-02-29T00:00:00Z", R"(parsing time "2023-02-29T00:00:00Z": day out of range)"},
      {"1900-02-29T00:00:00Z", R"(parsing time "1900-02-29T00:00:00Z": day out of range)"},
      {"2024-04-31T00:00:00Z", R"(parsing time "2024-04-31T00:00:00Z": day out of range)"},
      {"2024-13-01T00:00:00Z", R"(parsing time "2024-13-01T00:00:00Z": month out of range)"},
      {"2024-00-01T00:00:00Z", R"(parsing time "2024-00-01T00:00:00Z": month out of range)"},
      {"2024-01-32T00:00:00Z", R"(parsing time "2024-01-32T00:00:00Z": day out of range)"},
      {"2024-01-01T24:00:00Z", R"(parsing time "2024-01-01T24:00:00Z": hour out of range)"},
      {"2024-01-00T00:00:00Z", R"(parsing time "2024-01-00T00:00:00Z": day out of range)"},
      {"2024-01-32T24:00:00Z", R"(parsing time "2024-01-32T24:00:00Z": hour out of range)"},
      {"2024-01-01T00:60:00Z", R"(parsing time "2024-01-01T00:60:00Z": minute out of range)"},
      {"2024-01-01T00:00:60Z", R"(parsing time "2024-01-01T00:00:60Z": second out of range)"},
      {"2024-01-01T00:00:00+25:00",
       R"(parsing time "2024-01-01T00:00:00+25:00": time zone offset hour out of range)"},
      {"2024-01-01T00:00:00Zjunk",
       R"(parsing time "2024-01-01T00:00:00Zjunk": extra text: "junk")"},
      {"2024-01-01T00:00:00.Z",
       R"(parsing time "2024-01-01T00:00:00.Z" as "2006-01-02T15:04:05Z07:00": cannot parse ".Z" as "Z07:00")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ParseRFC3339(in).err.Text(), want) << in;
}

TEST(RFC3339Test, FormatNano) {
  const Time t = FromUnix(1714566896, 500'000'000);
  // The same instant is shown at several offsets: 12:34:56.5 UTC is 05:04:56.5 at -27000 seconds.
  // A zero offset prints "Z" even when InZone leaves the name empty.
  const std::pair<ZonedTime, const char*> cases[] = {
      {InUTC(t), "2024-05-01T12:34:56.5Z"},
      {InUTC(FromUnix(1714566896)), "2024-05-01T12:34:56Z"},
      {InUTC(FromUnix(1714566896, 1)), "2024-05-01T12:34:56.000000001Z"},
      {InZone(t, 7200), "2024-05-01T14:34:56.5+02:00"},
      {InZone(t, -27000), "2024-05-01T05:04:56.5-07:30"},
      {InZone(t, 0), "2024-05-01T12:34:56.5Z"},
      {InUTC(FromUnix(-1, 900'000'000)), "1969-12-31T23:59:59.9Z"},
      {ZonedTime{253402300799, 0, 0, "UTC"}, "9999-12-31T23:59:59Z"},
      {ZonedTime{-62167219200, 0, 0, "UTC"}, "0000-01-01T00:00:00Z"},
  };
  for (const auto& [zt, want] : cases) {
    const Result<std::string> r = FormatRFC3339Nano(zt);
    EXPECT_FALSE(r.err) << want;
    EXPECT_EQ(r.value, want);
  }
  // These are the first second of year 10000 and the last second before year 0, each one second
  // outside a row that succeeds above.
  for (int64_t outside : {int64_t{253402300800}, int64_t{-62167219201}}) {
    EXPECT_EQ(FormatRFC3339Nano(ZonedTime{outside, 0, 0, "UTC"}).err.Text(),
              "Time.MarshalText: year outside of range [0,9999]");
  }
  // The year is judged in the time's own offset.
  EXPECT_FALSE(FormatRFC3339Nano(ZonedTime{253402300800, 0, -3600, ""}).err);
}

TEST(RFC3339Test, RoundTrip) {
  // The inputs are already in the form the formatter writes. Text such as "+00:00" or ".50" would
  // parse but come back as "Z" or ".5", so it could not be used here.
  for (const char* s : {"2024-05-01T12:34:56.5+02:00", "1999-12-31T23:59:59.999999999Z",
                        "2024-02-29T00:00:00-11:45"}) {
    const Result<ZonedTime> parsed = ParseRFC3339(s);
    ASSERT_FALSE(parsed.err) << s;
    EXPECT_EQ(FormatRFC3339Nano(parsed.value).value, s);
  }
}

TEST(TimeStringTest, GoLayout) {
  const Time t = FromUnix(1797187049, 123'400'000);
  EXPECT_EQ(TimeString(InUTC(t)), "2026-12-13 18:37:29.1234 +0000 UTC");
  EXPECT_EQ(TimeString(InUTC(FromUnix(1797187049))), "2026-12-13 18:37:29 +0000 UTC");
  // Without a name the offset is printed twice. In the next case -16200 seconds is four and a half
  // hours, which moves 18:37:29 back to 14:07:29.
  EXPECT_EQ(TimeString(InZone(t, 7200)), "2026-12-13 20:37:29.1234 +0200 +0200");
  EXPECT_EQ(TimeString(InZone(t, -16200, "VET")), "2026-12-13 14:07:29.1234 -0430 VET");
  EXPECT_EQ(TimeString(InUTC(Time{})), "1970-01-01 00:00:00 +0000 UTC");
  // This year and the negative one below are refused by FormatRFC3339Nano but printed here.
  EXPECT_EQ(TimeString(ZonedTime{253402300800, 0, 0, "UTC"}), "10000-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(TimeString(ZonedTime{-62198755200, 0, 0, "UTC"}), "-0001-01-01 00:00:00 +0000 UTC");
}

TEST(RFC3339Test, ToTime) {
  const Result<ZonedTime> parsed = ParseRFC3339("2024-05-01T12:34:56.5+02:00");
  const Result<Time> t = ToTime(parsed.value);
  EXPECT_FALSE(t.err);
  // The digit separator splits the count into 1714559696 seconds and 500000000 nanoseconds.
  EXPECT_EQ(UnixNanos(t.value), 1714559696'500000000);
  // A valid RFC 3339 time can still be too late for a Time: 253402300799 seconds is far above the
  // limit of about 9.2 billion.
  const Result<Time> far = ToTime(ParseRFC3339("9999-12-31T23:59:59Z").value);
  EXPECT_EQ(far.err.Text(),
            "time 9999-12-31 23:59:59 +0000 UTC is outside the range of nanosecond timestamps");
  // This is 1.75 seconds before the epoch. InUTC must split it into -2 seconds and 250000000 ns
  // for ToTime to rebuild the same value; rounding toward zero would leave a negative nanosecond
  // part.
  const Time before_epoch = FromUnix(-2, 250'000'000);
  EXPECT_EQ(ToTime(InUTC(before_epoch)).value, before_epoch);
}

}  // namespace
}  // namespace peldor::base::gofmt
