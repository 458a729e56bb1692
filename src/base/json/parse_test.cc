/*
 * Judges the parser from outside: text is parsed, then checked by what Write gives back, by reads
 * on the resulting value, or by the error that comes with it. Tables of cases drive the broad
 * checks, while single tests cover duplicate keys, number kinds, error offsets and first-value
 * mode. The later tests pass parsed values on to Write without HTML escaping and to Canonical.
 * Each test builds its own values, so they can run in any order.
 */
#include "base/json/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/canonical.h"
#include "base/json/write.h"

namespace peldor::base::json {
namespace {

struct RoundTripCase {
  std::string in;
  std::string want;  // Write() of the parsed value
};

TEST(Parse, ReadsDocumentsAsGoDoes) {
  const RoundTripCase cases[] = {
      {R"( {"b":1, "a":[true,false,null,"x"]} )", R"({"b":1,"a":[true,false,null,"x"]})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},  // duplicate key: the last wins
      {"1e400", "1e400"},                              // number text kept as written
      {"-0.0", "-0.0"},
      {"12345678901234567890123", "12345678901234567890123"},
      {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      {R"("a\ud800b")",
       "\"a\xef\xbf\xbd"
       "b\""},                              // lone high surrogate
      {R"("\udc00")", "\"\xef\xbf\xbd\""},  // lone low surrogate
      {R"("\ud800\u0041")",
       "\"\xef\xbf\xbd"
       "A\""},
      {R"("\\ud800")", R"("\\ud800")"},  // an escaped backslash, not an escape
      {"\"a\xff\"", "\"a\xef\xbf\xbd\""},
      {"\"\xed\xa0\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {R"("<&>")", R"("\u003c\u0026\u003e")"},
      // Bad bytes and lone surrogates deep in a document, in keys and values, beside good ones.
      {"{\"k\xff\":[\"\xc3\xa9\",\"x\xc0\xaf\",{\"\\ud800\":\"\\udbff\\ud83d\\ude00\"}]}",
       "{\"k\xef\xbf\xbd\":[\"\xc3\xa9\",\"x\xef\xbf\xbd\xef\xbf\xbd\",{\"\xef\xbf\xbd\":"
       "\"\xef\xbf\xbd\xf0\x9f\x98\x80\"}]}"},
      {"[\"\xf4\x90\x80\x80\",\"\xf0\x9f\x98\x80\",1]",
       "[\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"\xf0\x9f\x98\x80\",1]"},
  };
  for (const auto& c : cases) {
    auto [v, err] = Parse(c.in);
    ASSERT_FALSE(err) << c.in << ": " << err.Text();
    std::string out = Write(v);
    // Compare decoded strings rather than their quoted forms where U+FFFD is expected.
    if (v.IsString() && c.want.find("\xef\xbf\xbd") != std::string::npos) {
      // text() is the decoded text without quotes, so they are added here. A want compared this
      // way must list the characters themselves, not the escapes Write would give them.
      EXPECT_EQ("\"" + v.text() + "\"", c.want) << c.in;
    } else {
      EXPECT_EQ(out, c.want) << c.in;
    }
  }
}

TEST(Parse, DuplicateKeysInLargeObjectsKeepTheLast) {
  std::string text = "{";
  // Keys k0 to k99 come first, so the repeated k5 is the 101st member in the text but must not
  // become one in the result.
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k5":"last"})";
  auto [v, err] = Parse(text);
  ASSERT_FALSE(err);
  EXPECT_EQ(v.members().size(), 100u);
  EXPECT_EQ(v.Find("k5")->text(), "last");
  // The later value takes over the first one's place: k5 stays at index 5 instead of moving to the
  // end.
  EXPECT_EQ(v.members()[5].first, "k5");
}

TEST(Parse, NumbersReadAtAKind) {
  auto [big, err] = Parse("1e400");
  ASSERT_FALSE(err);
  EXPECT_TRUE(big.Float64().err);
  auto [tiny, err2] = Parse("1e-400");
  ASSERT_FALSE(err2);
  auto [d, derr] = tiny.Float64();
  EXPECT_FALSE(derr);
  EXPECT_EQ(d, 0.0);
  auto [i, ierr] = Parse("9223372036854775807").value.Int64();
  EXPECT_FALSE(ierr);
  EXPECT_EQ(i, 9223372036854775807LL);
  // One above the largest int64. The next two fail on syntax, not range: the integer reader stops
  // at the dot of 1.5, and an unsigned read takes no minus sign.
  EXPECT_TRUE(Parse("9223372036854775808").value.Int64().err);
  EXPECT_TRUE(Parse("1.5").value.Int64().err);
  EXPECT_TRUE(Parse("-1").value.Uint64().err);
}

struct FailCase {
  std::string in;
  ParseOptions options;
};

TEST(Parse, RefusesBadInputWithAnError) {
  // Ten times the default depth limit. The second case closes every bracket, so it is well-formed
  // and only the limit can refuse it.
  std::string deep(100000, '[');
  ParseOptions shallow;
  shallow.max_depth = 3;
  ParseOptions small;
  small.max_size = 4;
  // Two cases bring their own limits: four levels of nesting against 3, and seven bytes of text
  // against 4.
  const FailCase cases[] = {
      {deep, {}},
      {deep + std::string(100000, ']'), {}},
      {"[[[[1]]]]", shallow},
      {"[1,2,3]", small},
      {"", {}},
      {"   ", {}},
      {"{", {}},
      {"[1,]", {}},
      {"{\"a\" 1}", {}},
      {"01", {}},
      {"1 2", {}},
      {"{} x", {}},
      {"nul", {}},
      {"\"\\x\"", {}},
      {"// comment\n1", {}},
      {"\"a\nb\"", {}},
  };
  for (const auto& c : cases) {
    auto [v, err] = Parse(c.in, c.options);
    // The message takes 20 bytes at most, because the deep inputs run to 100000 bytes and more.
    EXPECT_TRUE(err) << c.in.substr(0, 20);
  }
}

TEST(Parse, ErrorsShowWhereTheyAreWhateverTheTextsHold) {
  // The same fault after plain, bad and escaped texts is reported where it is: the "]" after "1,".
  const std::string prefixes[] = {R"(["ab",)", "[\"a\xff\",", "[\"\xc3\xa9\",", R"(["\ud800",)"};
  for (const std::string& prefix : prefixes) {
    auto [v, err] = Parse(prefix + "1,]");
    ASSERT_TRUE(err) << prefix;
    // Offsets count bytes of the input as given, from 0. With the six-byte prefix ["ab", the "1"
    // is at 6, the comma at 7 and the "]" at 8. The prefix with the bad byte ff is also six bytes
    // long and must give 8 too, although U+FFFD takes three bytes.
    EXPECT_EQ(err.Text(), "json: syntax error at offset " + std::to_string(prefix.size() + 2))
        << prefix;
  }
}

TEST(Parse, FirstValueModeIgnoresWhatFollows) {
  ParseOptions first;
  first.first_value = true;
  size_t consumed = 0;
  auto [v, err] = Parse(R"({"a":1}  {"b":2})", first, &consumed);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Write(v), R"({"a":1})");
  // Seven bytes of object and two spaces, so a caller can go on reading at the second object.
  EXPECT_EQ(consumed, 9u);
  EXPECT_TRUE(Parse(R"({"a":1}  {"b":2})").err);
  EXPECT_FALSE(Parse("[1] \n").err);
}

TEST(Write, LeavesHtmlAloneWhenAsked) {
  auto [v, err] = Parse(R"({"a":"<b>"})");
  ASSERT_FALSE(err);
  EXPECT_EQ(Write(v, {.escape_html = false}), R"({"a":"<b>"})");
}

struct CanonicalCase {
  std::string in;
  std::string want;
};

TEST(Canonical, SortsKeysAndRewritesNumbers) {
  const CanonicalCase cases[] = {
      {R"({"b":1,"s":"<\u001f\b","n":[0.5,12.5,1.0E1,-0.0,100],"a":{"d":[1,2],"c":"x"}})",
       R"({"a":{"c":"x","d":[1,2]},"b":1,"n":[5.0E-1,1.25E1,10,0,100],"s":"<\u001F\b"})"},
      {R"({"id":10})", R"({"id":10})"},
      {R"({"id":1.0E1})", R"({"id":10})"},
      {"[-0.25,1e-7,123.456,-3]", "[-2.5E-1,1.0E-7,1.23456E2,-3]"},
      {R"("tab\t nl\n cr\r ff\f q\" bs\\ del)"
       "\x7f"
       R"( \u00e9 <>&")",
       "\"tab\\t nl\\n cr\\r ff\\f q\\\" bs\\\\ del\x7f \xc3\xa9 <>&\""},
      {R"({"b":null,"a":true,"A":false})", R"({"A":false,"a":true,"b":null})"},
  };
  for (const auto& c : cases) {
    auto [v, err] = Parse(c.in);
    ASSERT_FALSE(err) << c.in;
    auto [out, cerr] = Canonical(v);
    ASSERT_FALSE(cerr);
    EXPECT_EQ(out, c.want) << c.in;
  }
  // The parser keeps 1e400 as text, so it is Canonical that has to refuse it.
  EXPECT_TRUE(Canonical(Parse("[1e400]").value).err);
}

}  // namespace
}  // namespace peldor::base::json
