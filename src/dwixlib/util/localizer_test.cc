/*
 * Checks how a Localizer fills the texts and the typed parameters of a LocalizableMessage. The
 * tests build their own Localizer over a small in-memory English bundle, request a message, and
 * compare DefaultMessage, Localized and Params with expected values. One test runs a table of
 * parameter kinds without a context, another varies the zone and language that the execution
 * context carries, and the last separates a message without parameters from one with an empty set.
 */
#include "dwixlib/util/localizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/gofmt/rfc3339.h"
#include "dwixruntime/core/application_context.h"

namespace peldor::dwixlib::util {
namespace {

using dwix::std_::LocalizableMessage;
using dwix::std_::LocalizationParam;
using dwixruntime::core::ExecutionContextPtr;

// Adds the bundle before the factory is moved into the Localizer. A failed AddBundle is reported
// with EXPECT, because the ASSERT macros return void and cannot be used in a function that returns
// a value.
Localizer TestLocalizer() {
  dwixruntime::l10n::MessageFactory factory =
      dwixruntime::l10n::NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  std::istringstream bundle("t.v=Value {v}\nt.plain=Plain text\n");
  EXPECT_FALSE(factory.AddBundle("en", bundle));
  return Localizer(std::move(factory));
}

ExecutionContextPtr ContextWith(dwixruntime::core::WireData entries) {
  return dwixruntime::core::NewExecutionContext(
      dwixruntime::core::NewApplicationContext(std::move(entries)), nullptr);
}

// Lets a table row fill in just the fields it names. The others keep their defaults, so the
// comparisons also catch a field that was set unexpectedly.
LocalizationParam Param(auto setter) {
  LocalizationParam p;
  setter(p);
  return p;
}

// The date falls in summer time, which puts Paris two hours ahead of UTC rather than one.
dwixruntime::bindings::DateTime May1st() {
  return base::gofmt::ParseRFC3339("2024-05-01T12:34:56Z").value;
}

struct ParamCase {
  const char* name;
  LocalizationValue value;
  std::string text;
  // The entry expected in Params. A default LocalizationParam means the value shows in the text
  // but sets no typed field, as for the bool and unsigned rows.
  LocalizationParam travels;
};

TEST(LocalizerTest, ParametersRenderAndTravelByTheirKind) {
  const ParamCase cases[] = {
      {"double", 2.5, "Value 2.50", Param([](auto& p) {
         p.D = 2.5;
         p.Precision = 2;
       })},
      {"float", 0.5f, "Value 0.50", Param([](auto& p) {
         // 0.5 is exact in both float and double, so widening the float cannot upset the equality
         // check on D.
         p.D = 0.5;
         p.Precision = 2;
       })},
      {"int32", int32_t{7}, "Value 7", Param([](auto& p) { p.I = 7; })},
      {"int8", int8_t{-3}, "Value -3", Param([](auto& p) { p.I = -3; })},
      {"text", "t", "Value t", Param([](auto& p) { p.S = "t"; })},
      {"bool", true, "Value true", LocalizationParam()},
      {"uint", 9u, "Value 9", LocalizationParam()},
      {"other", LocalizationValue::Other("[a b]"), "Value [a b]", LocalizationParam()},
      {"param with precision", Param([](auto& p) {
         // The parameter's own precision decides the rounding: three digits turn 3.14159 into
         // 3.142, where the plain double row gets two.
         p.D = 3.14159;
         p.Precision = 3;
       }),
       "Value 3.142", Param([](auto& p) {
         p.D = 3.14159;
         p.Precision = 3;
       })},
      {"param with text and integer", Param([](auto& p) {
         p.S = "s";
         p.I = 1;
       }),
       "Value s", Param([](auto& p) {
         p.S = "s";
         p.I = 1;
       })},
      {"param with only a nested message", Param([](auto& p) {
         // A nested message adds nothing to the text, hence the expected trailing space, but it
         // still travels in L.
         p.L = std::make_shared<dwix::std_::NestedLocalizableMessage>();
         p.L->Id = "t.plain";
       }),
       "Value ", Param([](auto& p) {
         p.L = std::make_shared<dwix::std_::NestedLocalizableMessage>();
         p.L->Id = "t.plain";
       })},
      {"param with a date-time and a format", Param([](auto& p) {
         p.Dt = May1st();
         p.Format = dwix::std_::LocalizationParamDateTimeFormatEnum("SHORT_DATE");
       }),
       "Value 2024-05-01", Param([](auto& p) {
         p.Dt = May1st();
         p.Format = dwix::std_::LocalizationParamDateTimeFormatEnum("SHORT_DATE");
       })},
  };
  const Localizer localizer = TestLocalizer();
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalizableMessage m = localizer.GetLocalizableMessage(nullptr, "t.v", {{"v", c.value}});
    EXPECT_EQ(m.Id, "t.v");
    EXPECT_EQ(m.DefaultMessage, c.text);
    EXPECT_EQ(m.Localized, c.text);
    EXPECT_EQ(m.Args, std::vector<std::string>{});
    // An ASSERT leaves the whole test, so a failure here also skips the remaining rows; the lines
    // below rely on exactly one entry.
    ASSERT_TRUE(m.Params.has_value());
    ASSERT_EQ(m.Params->size(), 1u);
    const LocalizationParam& got = m.Params->at("v");
    EXPECT_EQ(got.S, c.travels.S);
    EXPECT_EQ(got.I, c.travels.I);
    EXPECT_EQ(got.D, c.travels.D);
    EXPECT_EQ(got.Precision, c.travels.Precision);
    EXPECT_EQ(got.Dt.has_value(), c.travels.Dt.has_value());
    EXPECT_EQ(got.Format, c.travels.Format);
    // Compares presence only: the two sides of a row build separate nested messages, so their
    // pointers would differ even with equal contents.
    EXPECT_EQ(got.L != nullptr, c.travels.L != nullptr);
    EXPECT_TRUE(m.GetDataValue_().errors.empty());
  }
}

TEST(LocalizerTest, DateTimesFollowTheCallersZoneAndLanguage) {
  const Localizer localizer = TestLocalizer();
  const LocalizationParams params = {{"v", base::gofmt::ZonedTime(May1st())}};

  LocalizableMessage utc = localizer.GetLocalizableMessage(nullptr, "t.v", params);
  EXPECT_EQ(utc.DefaultMessage, "Value 2024-05-01 12:34");
  EXPECT_EQ(utc.Localized, "Value 2024-05-01 12:34");
  // The value came without a format, so the Localizer is expected to supply one along with the
  // date-time.
  ASSERT_TRUE(utc.Params->at("v").Format.has_value());
  EXPECT_EQ(utc.Params->at("v").Format->value, "SHORT_DATE_TIME");
  EXPECT_TRUE(utc.Params->at("v").Dt.has_value());

  // 12:34 UTC is 14:34 in Paris on this date. The zone changes Localized alone; DefaultMessage
  // stays in UTC.
  LocalizableMessage paris =
      localizer.GetLocalizableMessage(ContextWith({{"timezone", "Europe/Paris"}}), "t.v", params);
  EXPECT_EQ(paris.Localized, "Value 2024-05-01 14:34");
  EXPECT_EQ(paris.DefaultMessage, "Value 2024-05-01 12:34");

  // An unknown zone name falls back to UTC and still yields a message.
  LocalizableMessage unknownZone =
      localizer.GetLocalizableMessage(ContextWith({{"timezone", "Mars/Olympus"}}), "t.v", params);
  EXPECT_EQ(unknownZone.Localized, "Value 2024-05-01 12:34");

  // The bundle holds English only, so a French caller gets the English template, and the number
  // keeps its decimal point.
  LocalizableMessage french = localizer.GetLocalizableMessage(
      ContextWith({{"accept-language", "fr-FR"}}), "t.v", {{"v", 2.5}});
  EXPECT_EQ(french.Localized, "Value 2.50");
}

TEST(LocalizerTest, PlainMessagesCarryNoParameters) {
  const Localizer localizer = TestLocalizer();
  LocalizableMessage known = localizer.GetPlainLocalizableMessage(nullptr, "t.plain");
  EXPECT_EQ(known.DefaultMessage, "Plain text");
  EXPECT_EQ(known.Localized, "Plain text");
  EXPECT_EQ(known.Args, std::vector<std::string>{});
  EXPECT_FALSE(known.Params.has_value());

  // An unknown ID still produces a message, whose two texts name the ID.
  LocalizableMessage unknown = localizer.GetPlainLocalizableMessage(nullptr, "no.such.id");
  EXPECT_EQ(unknown.Id, "no.such.id");
  EXPECT_EQ(unknown.DefaultMessage, "Unknown message ID no.such.id requested");
  EXPECT_EQ(unknown.Localized, "Unknown message ID no.such.id requested");
  EXPECT_FALSE(unknown.Params.has_value());

  // An empty parameter map leaves Params present but empty, unlike the plain call above, which
  // leaves it unset.
  LocalizableMessage noParams = localizer.GetLocalizableMessage(nullptr, "t.plain", {});
  ASSERT_TRUE(noParams.Params.has_value());
  EXPECT_TRUE(noParams.Params->empty());
  EXPECT_EQ(noParams.Args, std::vector<std::string>{});
}

}  // namespace
}  // namespace peldor::dwixlib::util
