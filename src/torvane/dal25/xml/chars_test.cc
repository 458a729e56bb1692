/*
 * Tests the name classes, the HTML entity table and the escaping functions. The two tables are
 * compared with libxml2 as an independent reference, while names and escaped output are checked
 * against literal strings.
 */
#include "torvane/dal25/xml/chars.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/chvalid.h>

#include <string>

#include "base/gofmt/quote.h"
#include "base/io/io.h"
#include "torvane/dal25/xml/entity.h"
#include "torvane/dal25/xml/escape.h"

namespace peldor::torvane::dal25::xml {
namespace {

// libxml2 implements the same Appendix B classes; every code point it knows must agree.
TEST(Chars, NameClassesAgreeWithLibxml2) {
  // The Appendix B classes lie wholly below U+10000, so the loop ends there.
  for (char32_t c = 0; c < 0x10000; ++c) {
    bool letter = xmlIsBaseChar(c) || xmlIsIdeographic(c);
    EXPECT_EQ(InFirst(c), letter || c == '_' || c == ':') << std::hex << static_cast<unsigned>(c);
    bool follower = xmlIsDigit(c) || xmlIsCombining(c) || xmlIsExtender(c) || c == '-' || c == '.';
    EXPECT_EQ(InSecond(c), follower) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Chars, IsName) {
  EXPECT_TRUE(isName("a"));
  EXPECT_TRUE(isName("_x.y-z:1"));
  EXPECT_TRUE(isName("\u00E9t\u00E9"));
  EXPECT_TRUE(isName("a\u0300"));  // a combining mark may follow
  EXPECT_FALSE(isName(""));
  EXPECT_FALSE(isName("1a"));
  EXPECT_FALSE(isName("-a"));
  EXPECT_FALSE(isName("\u0300a"));
  EXPECT_FALSE(isName("a b"));
  EXPECT_FALSE(isName("a\xFF"));
}

TEST(Entities, HtmlTableIsHtml401) {
  const EntityMap& table = HTMLEntity();
  // The loop below checks just the entries present; the size check is what catches a missing one.
  EXPECT_EQ(table.size(), 252u);
  EXPECT_EQ(table.at("nbsp"), "\u00A0");
  EXPECT_EQ(table.at("euro"), "\u20AC");
  EXPECT_EQ(table.count("apos"), 0u);
  for (const auto& [name, text] : table) {
    const htmlEntityDesc* desc = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    ASSERT_NE(desc, nullptr) << name;
    std::string want;
    base::gofmt::AppendRune(want, desc->value);
    EXPECT_EQ(text, want) << name;
  }
}

TEST(Escape, TableOfReplacements) {
  std::string out;
  base::io::StringWriter w(out);
  // Byte 0x01 is outside the Char production, so it comes out as U+FFFD, the bytes EF BF BD.
  EXPECT_FALSE(EscapeText(w, "\"'&<>\t\n\r\x01"));
  EXPECT_EQ(out, "&#34;&#39;&amp;&lt;&gt;&#x9;&#xA;&#xD;\xEF\xBF\xBD");

  std::string kept;
  // With false the newline stays as it is. The stray FF byte and the encoded U+FFFE, which is not
  // a Char, each become U+FFFD.
  escapeText(kept, "a\nb\xFF\xEF\xBF\xBE\u00E9", false);
  EXPECT_EQ(kept, "a\nb\uFFFD\uFFFD\u00E9");

  std::string s;
  EscapeString(s, "x\ny");
  EXPECT_EQ(s, "x&#xA;y");
}

TEST(Escape, CdataSplitsItsEndMarker) {
  std::string out;
  emitCDATA(out, "a]]>b");
  // The marker is cut after "]]", so neither section contains "]]>" early and a parser joins the
  // pieces back into "a]]>b".
  EXPECT_EQ(out, "<![CDATA[a]]]]><![CDATA[>b]]>");
  std::string none;
  emitCDATA(none, "");
  EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace peldor::torvane::dal25::xml
