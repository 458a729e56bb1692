/*
 * Checks the path from a client's language wish to a rendered message: tags are parsed, matched
 * against a supported list, looked up in a catalogue and printed with localised numbers. Most
 * inputs go through the Tag helper, so these tests rest on LanguageTag::Parse, which has its own
 * test first. Expected values are written out in full, and none of the tests share state.
 */
#include "base/catalog/catalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/catalog/accept_language.h"
#include "base/catalog/language_tag.h"
#include "base/catalog/printer.h"

namespace peldor::base::catalog {
namespace {

// Parses a tag that must be well-formed. A failed parse is reported but does not end the test,
// which then goes on with "und".
LanguageTag Tag(std::string_view text) {
  auto [tag, err] = LanguageTag::Parse(text);
  EXPECT_FALSE(err) << text;
  return tag;
}

TEST(LanguageTagTest, ParsesToCanonicalSpelling) {
  EXPECT_EQ(Tag("en").String(), "en");
  EXPECT_EQ(Tag("EN-us").String(), "en-US");
  EXPECT_EQ(Tag("zh-hant-tw").String(), "zh-Hant-TW");
  EXPECT_EQ(Tag("en-US").Parent(), Tag("en"));
  EXPECT_EQ(Tag("en").Parent(), LanguageTag());
  for (std::string_view bad : {"", "not a tag", "en--US", "x"}) {
    EXPECT_TRUE(LanguageTag::Parse(bad).err) << bad;
  }
}

TEST(CatalogTest, LooksUpTheTagThenItsParentsThenTheFallback) {
  Catalog c(LanguageTag::English());
  c.SetString(Tag("en"), "a", "en a");
  c.SetString(Tag("en"), "b", "en b");
  c.SetString(Tag("fr"), "a", "fr a");
  c.SetString(Tag("fr-CA"), "a", "fr-CA a");
  // Replaces "fr a", so the lookups below also show that the later text wins.
  c.SetString(Tag("fr"), "a", "fr a2");
  EXPECT_EQ(c.Lookup(Tag("fr-CA"), "a"), "fr-CA a");
  // No text is stored for fr-CH, so its parent fr answers.
  EXPECT_EQ(c.Lookup(Tag("fr-CH"), "a"), "fr a2");
  // The language fr exists but lacks "b"; the walk reaches "und" and the fallback en answers.
  EXPECT_EQ(c.Lookup(Tag("fr"), "b"), "en b");
  EXPECT_EQ(c.Lookup(Tag("de"), "a"), "en a");
  EXPECT_EQ(c.Lookup(Tag("fr"), "zzz"), std::nullopt);
  const std::vector<LanguageTag> want = {Tag("en"), Tag("fr"), Tag("fr-CA")};
  EXPECT_EQ(c.Languages(), want);
}

TEST(AcceptLanguageTest, OnlyAnExactTagOfTheCatalogueMatches) {
  const std::vector<LanguageTag> en_fr = {Tag("en"), Tag("fr")};
  const std::vector<LanguageTag> en = {Tag("en")};
  struct Case {
    const char* accept;
    const std::vector<LanguageTag>* supported;
    std::optional<std::string> want;
  } cases[] = {
      {"fr", &en_fr, "fr"},
      {"de-DE,de;q=0.9", &en, std::nullopt},
      {"fr-CH, fr;q=0.9, en;q=0.8", &en_fr, "fr"},
      {"en;q=0.5, fr", &en_fr, "fr"},
      {"fr;q=0, en", &en_fr, "en"},
      {"*", &en_fr, std::nullopt},
      {"fr;q=banana, en", &en_fr, "en"},
      {"%%%, FR", &en_fr, "fr"},
      {"", &en_fr, std::nullopt},
  };
  // The cases pin the exact-match rule: fr-CH does not select fr by itself, but the separate
  // "fr;q=0.9" does, ahead of en at 0.8. A bad tag or quality costs just its own entry.
  for (const Case& c : cases) {
    std::optional<LanguageTag> got = MatchAcceptLanguage(c.accept, *c.supported);
    std::optional<std::string> text;
    if (got) text = got->String();
    EXPECT_EQ(text, c.want) << c.accept;
  }
}

TEST(PrinterTest, RendersTheTextWithNumbersOfTheLanguage) {
  auto c = std::make_shared<Catalog>(LanguageTag::English());
  c->SetString(Tag("en"), "n", "n=%d f=%.2f");
  c->SetString(Tag("de"), "n", "n=%d f=%.2f");
  const std::vector<gofmt::Arg> args = {1234567, 1234.5};
  EXPECT_EQ(Printer(c, Tag("en")).Sprintf("n", "", args), "n=1,234,567 f=1,234.50");
  // German swaps the two separators; the two fraction digits asked for by %.2f stay.
  EXPECT_EQ(Printer(c, Tag("de")).Sprintf("n", "", args), "n=1.234.567 f=1.234,50");
  // The fallback format has one verb for two operands, so the second is reported as extra, and its
  // number is localised too.
  EXPECT_EQ(Printer(c, Tag("en")).Sprintf("missing", "fell back %d", args),
            "fell back 1,234,567%!(EXTRA float64=1,234.5)");
  EXPECT_EQ(Printer().Sprintf("n", "plain %s", {{"x"}}), "plain x");
}

}  // namespace
}  // namespace peldor::base::catalog
