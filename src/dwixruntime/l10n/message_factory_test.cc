/*
 * Tests loading of messages into a factory and the choice of language and zone for a call. Bundles
 * come from string streams or temporary files, and results are read back through the catalogue or
 * a formatter. LogCapture objects record what is logged after they are created, so their position
 * within a test decides which messages are counted.
 */
#include "dwixruntime/l10n/message_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dwixruntime/log/log_capture.h"
#include "testing/temp_dir.h"

namespace peldor::dwixruntime::l10n {
namespace {

using base::catalog::LanguageTag;
using log::LogCapture;

// Takes the parsed value without looking at the error, so it is meant for well-formed tags only.
LanguageTag Tag(std::string_view text) { return LanguageTag::Parse(text).value; }

// Looks under "en" only, so tests using it must load their bundle under that locale.
std::optional<std::string> Stored(const MessageFactory& f, std::string_view id) {
  return f.Catalog().Lookup(Tag("en"), id);
}

TEST(AddBundleTest, ReadsEntriesAndStopsAtTheFirstBadLine) {
  // `stored` lists entries that must be present after the load, even a failed one. The first
  // bundle covers trimming, a second "=" inside a text, a comment, an empty line and a CRLF
  // ending. The last has a key of 71680 characters, above the 65535 a line may hold.
  struct Case {
    std::string bundle;
    std::string error;
    std::vector<std::pair<std::string, std::string>> stored;
  } cases[] = {
      {" a.b = x = y \n# c\n\n\tk2=v2\r\n", "", {{"a.b", "x = y"}, {"k2", "v2"}}},
      {"k1=v1\nk=\nk3=v3\n", "No value for key: k in catalog file", {{"k1", "v1"}}},
      {"k1=v1\n=v\n", "No key for value: v in catalog file", {{"k1", "v1"}}},
      {"k1=v1\nnoequals\n", "No value for key: noequals in catalog file", {{"k1", "v1"}}},
      {"k1=v1\n" + std::string(70 * 1024, 'x') + "=y\nk2=v2\n",
       "bufio.Scanner: token too long",
       {{"k1", "v1"}}},
  };
  for (const Case& c : cases) {
    MessageFactory f = NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
    std::istringstream in(c.bundle);
    base::Error err = f.AddBundle("en", in);
    EXPECT_EQ(err.Text(), c.error) << c.bundle.substr(0, 40);
    for (const auto& [id, text] : c.stored) EXPECT_EQ(Stored(f, id), text) << id;
    // No case may store k3: in the second bundle it follows the bad line, so finding it would mean
    // that loading went on after the error.
    EXPECT_EQ(Stored(f, "k3"), std::nullopt);
  }
}

TEST(AddBundleTest, AddsTheUnknownIdFallbackAndRefusesBadLocales) {
  MessageFactory f = NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  std::istringstream empty("");
  EXPECT_FALSE(f.AddBundle("en", empty));
  EXPECT_EQ(Stored(f, "messageformatter.invalid.message.id"), "Unknown message ID %s requested");
  // The default formatter was made before this bundle was added; it finds the fallback text
  // because it shares the factory's catalogue.
  EXPECT_EQ(f.GetDefaultFormatter()->GetLocalizedMessage("x.y", {}),
            "Unknown message ID x.y requested");
  std::istringstream in("a=b\n");
  LogCapture captured;
  // The locale is refused before the stream is read, and AddBundle logs that once by itself.
  EXPECT_TRUE(f.AddBundle("not a locale!", in));
  EXPECT_EQ(captured.Texts(LogCapture::kError).size(), 1u);
}

TEST(AddBundlesTest, LoadsFilesAndLogsTheFirstFailure) {
  peldor::testing::TempDir dir;
  const std::string en = dir.Write("en.properties", "greeting=Hello\n");
  const std::string fr = dir.Write("fr.properties", "greeting=Bonjour\n");
  MessageFactory f = NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  EXPECT_FALSE(f.AddBundles({{"en", en}, {"fr", fr}}));
  EXPECT_EQ(f.Catalog().Lookup(Tag("fr"), "greeting"), "Bonjour");
  // Created after the successful load, so only the failing call below is recorded.
  LogCapture captured;
  base::Error err = f.AddBundles({{"de", dir.File("missing")}});
  EXPECT_EQ(err.Text(), "open " + dir.File("missing") + ": No such file or directory");
  // Exactly one record is expected: a file that cannot be opened fails in AddBundles itself and
  // never reaches AddBundle, which logs some errors of its own.
  EXPECT_EQ(captured.Texts(LogCapture::kError), std::vector<std::string>{err.Text()});
}

// English must be among the locales, or GetFormatterForLocalizationParams would refuse the
// factory. Both locales share the id "hi", so the text shows which language was chosen.
MessageFactory EnglishAndFrench() {
  MessageFactory f = NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  const std::vector<std::string> locales = {"en", "fr"};
  EXPECT_FALSE(f.AddMessages(locales, [](std::string_view locale) {
    return std::map<std::string, std::string>{{"hi", locale == "fr" ? "Bonjour" : "Hello"}};
  }));
  return f;
}

TEST(FormatterForCallTest, ChoosesLanguageAndZone) {
  MessageFactory f = EnglishAndFrench();
  // With no format language given, FormatLocale follows the accept language, hence "fr" below.
  auto [fr, err] = f.GetFormatterForLocalizationParams("fr", std::nullopt, std::nullopt);
  ASSERT_FALSE(err);
  EXPECT_EQ(fr->GetLocalizedMessage("hi", {}), "Bonjour");
  EXPECT_EQ(fr->FormatLocale().String(), "fr");

  // German is not in the catalogue, so the choice falls to English. The empty format language
  // counts as absent.
  auto [de, err2] = f.GetFormatterForLocalizationParams("de-DE,de;q=0.9", "", "Asia/Kolkata");
  ASSERT_FALSE(err2);
  EXPECT_EQ(de->GetLocalizedMessage("hi", {}), "Hello");
  EXPECT_EQ(de->AcceptLocale().String(), "en");
  EXPECT_EQ(de->TimeZone().Name(), "Asia/Kolkata");
}

TEST(FormatterForCallTest, RefusesACatalogueWithoutEnglishAndUnknownZones) {
  // "en-US" does not stand in for "en", so this factory holds messages and is still refused.
  MessageFactory us = NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  std::istringstream in("a=b\n");
  ASSERT_FALSE(us.AddBundle("en-US", in));
  LogCapture captured;
  EXPECT_EQ(
      us.GetFormatterForLocalizationParams(std::nullopt, std::nullopt, std::nullopt).err.Text(),
      "Invalid catalog state. No english messages available. 'en' catalog should be added "
      "because it is the default language");
  // The list of languages is logged before the check for English, so it appears although the
  // request fails.
  EXPECT_EQ(captured.Count(LogCapture::kInfo, "Supported languages are: [en-US]"), 1);

  MessageFactory f = EnglishAndFrench();
  // English is present here, so the request gets past the catalogue check and fails on the zone.
  EXPECT_EQ(f.GetFormatterForLocalizationParams("fr", std::nullopt, "Mars/Olympus").err.Text(),
            "unknown time zone Mars/Olympus");
  EXPECT_EQ(captured.Count(LogCapture::kError, "Error loading time zone from Mars/Olympus"), 1);

  // A real zone file reached through "../" is not a zone name.
  peldor::testing::TempDir dir;
  // Needs the system's zone database at this path; without it the copy throws and the test fails.
  std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Kolkata", dir.File("Kolkata"));
  // The steps up lead to the root directory and the temporary path follows, so the name would
  // reach a valid zone file if it were simply joined to a zone directory. The refusal must
  // therefore come from the name, not from missing data.
  const std::string sneaky = "../../../../../../../.." + dir.File("Kolkata");
  EXPECT_TRUE(f.GetFormatterForLocalizationParams("fr", std::nullopt, sneaky).err);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Error loading time zone from " + sneaky), 1);
}

}  // namespace
}  // namespace peldor::dwixruntime::l10n
