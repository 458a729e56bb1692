/*
 * Checks the format-name test and the conversion of messages, including parameters that hold a
 * nested message. The main case builds a message from the inside out, converts it to a value,
 * compares the plain JSON, and then reads the same value back into a record. The last case covers
 * a message that cannot convert and the log line this leaves.
 */
#include "dwixlib/dwix/std/localizable_message.h"

#include <gtest/gtest.h>

#include <string>

#include "base/gofmt/rfc3339.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixlib::dwix::std_ {
namespace {

namespace bindings = dwixruntime::bindings;
using dwixruntime::log::LogCapture;

std::string Json(const dwixruntime::data::DataValuePtr& v) {
  auto [text, err] = dwixruntime::data::serializers::cleanjson::DataValueToJsonEncoder().Encode(v);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

TEST(LocalizableMessageTest, TheFormatTestTakesExactlyTheTwelveNames) {
  for (const char* name :
       {"SHORT_DATE", "MED_DATE", "LONG_DATE", "FULL_DATE", "SHORT_TIME", "MED_TIME", "LONG_TIME",
        "FULL_TIME", "SHORT_DATE_TIME", "MED_DATE_TIME", "LONG_DATE_TIME", "FULL_DATE_TIME"}) {
    EXPECT_TRUE(LocalizationParamDateTimeFormatEnum::LocalizationParamDateTimeFormatEnum_(name))
        << name;
  }
  // Rejected texts include a part of a name ("FULL") and a name with a trailing blank.
  for (const char* text : {"full_time", "short_date", "", "FULL_TIME ", "FULL"}) {
    EXPECT_FALSE(LocalizationParamDateTimeFormatEnum::LocalizationParamDateTimeFormatEnum_(text))
        << '"' << text << '"';
  }
}

TEST(LocalizableMessageTest, AMessageWithNestedParametersConvertsAndReadsBack) {
  LocalizationParam inner;
  inner.S = "deep";
  auto nested = std::make_shared<NestedLocalizableMessage>();
  nested->Id = "n.id";
  // `inner` is copied into the map here, so it must be complete before this line; later changes to
  // it would not reach the message.
  nested->Params = {{"x", inner}};

  LocalizationParam when;
  when.Dt = base::gofmt::ParseRFC3339("2024-05-01T12:34:56Z").value;
  when.Format = LocalizationParamDateTimeFormatEnum("FULL_TIME");
  LocalizationParam carrier;
  // `nested` is shared rather than copied, so the parameter and the local pointer refer to one
  // object.
  carrier.L = nested;
  carrier.D = 2.5;
  carrier.Precision = 1;

  LocalizableMessage message;
  message.Id = "m.id";
  message.DefaultMessage = "text";
  message.Args = {{"a1"}};
  message.Params = {{"when", when}, {"carrier", carrier}};
  message.Localized = "texte";

  auto [value, errs] = message.GetDataValue_();
  ASSERT_TRUE(errs.empty());
  // Keys are sorted, so "carrier" comes before "when" although it was listed second. The time
  // gains milliseconds: "12:34:56Z" becomes "12:34:56.000Z".
  EXPECT_EQ(Json(value),
            R"({"args":["a1"],"default_message":"text","id":"m.id","localized":"texte",)"
            R"("params":{"carrier":{"d":2.5,"l":{"id":"n.id","params":{"x":{"s":"deep"}}},)"
            R"("precision":1},"when":{"dt":"2024-05-01T12:34:56.000Z","format":"FULL_TIME"}}})");

  auto [native, back] =
      bindings::TypeConverter().ConvertToNative(value, LocalizableMessageBindingType());
  ASSERT_TRUE(back.empty());
  const auto* read = bindings::NativeAs<LocalizableMessage>(native);
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->Params.has_value());
  const LocalizationParam& readCarrier = read->Params->at("carrier");
  ASSERT_NE(readCarrier.L, nullptr);
  // Follows the full depth: the "carrier" parameter, its nested message, and that message's own
  // parameter "x".
  EXPECT_EQ(readCarrier.L->Params->at("x").S, "deep");
  EXPECT_EQ(read->Params->at("when").Format->value, "FULL_TIME");
  EXPECT_EQ(read->Args, (std::vector<std::string>{"a1"}));
}

TEST(LocalizableMessageTest, AMessageWithoutArgsFailsAndLogsOnce) {
  LogCapture captured;
  LocalizableMessage message;
  // Args is left unset on purpose; an empty but present list would convert.
  message.Id = "m";
  auto [value, errs] = message.GetDataValue_();
  EXPECT_EQ(value, nullptr);
  EXPECT_FALSE(errs.empty());
  int lines = 0;
  for (const std::string& text : captured.Texts(LogCapture::kError)) {
    // Both blanks after the dash are part of the prefix, so a changed spacing in the log line
    // makes the count zero.
    lines +=
        text.starts_with("Error in ConvertToDwix for LocalizableMessage._GetDataValue method -  ");
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace peldor::dwixlib::dwix::std_
