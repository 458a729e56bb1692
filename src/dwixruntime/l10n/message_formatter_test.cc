/*
 * Tests message lookup with named and positional arguments, and the text forms of floats and
 * date-times. WithMessages builds a small English factory, and most checks use its default
 * formatter, which works in UTC. Log output is checked as well as text, since arguments that do
 * not fit are reported there and not through the return value.
 */
#include "dwixruntime/l10n/message_formatter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwixruntime/l10n/message_factory.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::l10n {
namespace {

using log::LogCapture;

// The factory creates its default formatter before the messages are added; tests can use it
// because both share one catalogue. AddMessages stores no unknown-id text, so only ids present in
// `messages` are useful here.
MessageFactory WithMessages(std::map<std::string, std::string> messages,
                            std::optional<int64_t> precision = std::nullopt,
                            std::optional<std::string> format = std::nullopt) {
  MessageFactory f = NewMessageFactoryWithSettings(std::move(format), precision);
  const std::vector<std::string> en = {"en"};
  EXPECT_FALSE(f.AddMessages(en, [&](std::string_view) { return messages; }));
  return f;
}

TEST(GetLocalizedMessageTest, LogsArgumentsThatDoNotFit) {
  MessageFactory f = WithMessages({{"two", "{a} and {b}"}, {"word", "an error happened"}});
  const MessageFormatterPtr fmt = f.GetDefaultFormatter();
  LogCapture captured;
  // `a` and `b` are filled first, so `zz` is searched for in "1 and 2" and reported once.
  EXPECT_EQ(fmt->GetLocalizedMessage("two", {{"a", "1"}, {"b", "2"}, {"zz", "3"}}), "1 and 2");
  EXPECT_EQ(captured.Texts(LogCapture::kError),
            std::vector<std::string>{"Error constructing message two: Invalid parameter zz"});

  // A new capture for this step keeps the record about `zz` out of the comparison below.
  LogCapture short_of_args;
  EXPECT_EQ(fmt->GetLocalizedMessage("two", {{"a", "1"}}), "1 and {b}");
  EXPECT_EQ(short_of_args.Texts(LogCapture::kError),
            std::vector<std::string>{"Error constructing message two: Insufficient parameters "
                                     "provided for message 1 and {b}"});

  LogCapture plain_word;
  // "err" occurs inside "error", which is enough for the argument to count as used, so no record
  // of any level may appear.
  EXPECT_EQ(fmt->GetLocalizedMessage("word", {{"err", "x"}}), "an error happened");
  EXPECT_TRUE(plain_word.Records().empty());
}

TEST(GetPositionalArgMessageTest, RendersAPrintfFormatWithTheLanguagesNumbers) {
  MessageFactory f = WithMessages({{"ab", "a %s b %s"}, {"n", "n=%d"}});
  const MessageFormatterPtr fmt = f.GetDefaultFormatter();
  const std::vector<base::gofmt::Arg> x = {"x"};
  // One operand for two verbs: the second "%s" is written as Go's missing-operand marker instead
  // of failing.
  EXPECT_EQ(fmt->GetPositionalArgMessage("ab", x), "a x b %!s(MISSING)");
  const std::vector<base::gofmt::Arg> n = {1234567};
  // The printer groups digits by the English convention, which plain printf formatting would not
  // do.
  EXPECT_EQ(fmt->GetPositionalArgMessage("n", n), "n=1,234,567");
}

TEST(FormatTest, FloatsWithThePrecision) {
  // The factory is a temporary that is gone after this statement; the formatter keeps what it
  // needs alive.
  const MessageFormatterPtr three = WithMessages({}, 3).GetDefaultFormatter();
  EXPECT_EQ(three->FormatFloat(2.5), "2.500");
  EXPECT_EQ(three->FloatPrecision(), 3);
  const MessageFormatterPtr fmt = WithMessages({}).GetDefaultFormatter();
  // 2.5 lies exactly between 2 and 3 and is rounded to the even digit, giving "2". A precision of
  // 0 is a real value here, not a request for the default.
  EXPECT_EQ(fmt->FormatFloat(2.5, 0), "2");
  EXPECT_EQ(fmt->FormatFloat(2.0), "2.00");
  EXPECT_EQ(fmt->FormatFloat(3.14159), "3.14");
  // A float operand takes the two-digit default, while the integer, boolean and string below keep
  // their plain form.
  EXPECT_EQ(fmt->FormatInterfaceParam(1.5f), "1.50");
  EXPECT_EQ(fmt->FormatInterfaceParam(7), "7");
  EXPECT_EQ(fmt->FormatInterfaceParam(true), "true");
  EXPECT_EQ(fmt->FormatInterfaceParam("text"), "text");
}

TEST(FormatTest, DateTimesByNamedFormatAndZone) {
  // A Sunday with single-digit hour, minute and second, so the weekday and the leading zeros are
  // visible in the results.
  const base::gofmt::ZonedTime t = base::gofmt::ParseRFC3339("2023-11-19T08:05:03Z").value;
  const MessageFormatterPtr fmt = WithMessages({}).GetDefaultFormatter();
  // "NOPE" is not in the table and must give an empty string, not the default format.
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"SHORT_DATE", "2023-11-19"},
      {"MED_DATE", "2023 Nov 19"},
      {"LONG_DATE", "2023 Nov 19"},
      {"FULL_DATE", "2023 Nov 19, Sun"},
      {"SHORT_TIME", "08:05"},
      {"MED_TIME", "08:05:03"},
      {"LONG_TIME", "08:05:03 UTC"},
      {"FULL_TIME", "08:05:03 UTC"},
      {"SHORT_DATE_TIME", "2023-11-19 08:05"},
      {"MED_DATE_TIME", "2023 Nov 19 08:05:03"},
      {"LONG_DATE_TIME", "2023 Nov 19 08:05:03 UTC"},
      {"FULL_DATE_TIME", "2023 Nov 19, Sun 08:05:03 UTC"},
      {"NOPE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt->FormatDateTime(t, c.name), c.want) << c.name;
  EXPECT_EQ(fmt->FormatDateTime(t), "2023-11-19 08:05");
  EXPECT_EQ(fmt->FormatInterfaceParam(t), "2023-11-19 08:05");
  // The factory's format name replaces SHORT_DATE_TIME when no name is passed to the call.
  EXPECT_EQ(WithMessages({}, std::nullopt, "MED_TIME").GetDefaultFormatter()->FormatDateTime(t),
            "08:05:03");

  // The message itself is never read; it puts "en" into the catalogue, without which the request
  // for a formatter fails.
  MessageFactory f = WithMessages({{"x", "y"}});
  auto [india, err] =
      f.GetFormatterForLocalizationParams(std::nullopt, std::nullopt, "Asia/Kolkata");
  ASSERT_FALSE(err);
  // The zone is 5 hours 30 minutes ahead of UTC, so 08:05:03 becomes 13:35:03, and the
  // abbreviation changes with it.
  EXPECT_EQ(india->FormatDateTime(t, "LONG_TIME"), "13:35:03 IST");
}

}  // namespace
}  // namespace peldor::dwixruntime::l10n
