/*
 * Feeds short XML documents to the decoder and compares the filled records, or the exact error
 * texts, with what is expected. The records in xmltest state their mapping through PELDOR_RECORD
 * and the field tags; the tests pass them to Unmarshal, or to a Decoder of their own where the
 * read offset or the depth limit matters. An Error is true when it holds a failure, so
 * EXPECT_FALSE around a call means that decoding succeeded. Tags, field defaults and document
 * strings depend on one another, so a change to one usually needs a change to the others.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/io/io.h"
#include "torvane/dal25/xml/date_time.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/unmarshal_hooks.h"

namespace xmltest {

namespace xml = peldor::torvane::dal25::xml;
namespace reflect = peldor::base::reflect;
using peldor::base::Error;

struct Numbers {
  std::uint16_t U16 = 0;
  std::uint64_t U64 = 0;
  std::uint32_t U32 = 0;
  std::int16_t I16 = 0;
  std::int32_t I32 = 0;
  // Starts as true, so that decoding "F" has to change it.
  bool B = true;
  double F = 0;
  // Starts non-empty, so that an empty element shows as a real store of "" and not as an untouched
  // field.
  std::string S = "x";
  std::vector<std::uint8_t> Bytes;
  // Tells a missing element from an empty one: an empty element gives a present sequence of size
  // 0.
  std::optional<std::vector<std::uint8_t>> MaybeBytes;
  xml::DateTime When;
};
// With an empty tag a field is matched by its own name, which lets CopyValueRules build its
// documents from the field name.
PELDOR_RECORD(Numbers, "xmltest", PELDOR_FIELD(U16, ""), PELDOR_FIELD(U64, ""),
              PELDOR_FIELD(U32, ""), PELDOR_FIELD(I16, ""), PELDOR_FIELD(I32, ""),
              PELDOR_FIELD(B, ""), PELDOR_FIELD(F, ""), PELDOR_FIELD(S, ""),
              PELDOR_FIELD(Bytes, ""), PELDOR_FIELD(MaybeBytes, ""), PELDOR_FIELD(When, ""))

struct Content {
  std::string Inner;
};
// Without an XMLName field the record accepts a root element of another name, here <c>.
PELDOR_RECORD(Content, "xmltest", PELDOR_FIELD(Inner, R"(xml:",innerxml")"))

struct Text {
  std::string Data;
  std::string Note;
  std::string Deep;
  std::vector<std::int32_t> Items;
};
PELDOR_RECORD(Text, "xmltest", PELDOR_FIELD(Data, R"(xml:",chardata")"),
              PELDOR_FIELD(Note, R"(xml:",comment")"), PELDOR_FIELD(Deep, R"(xml:"a>b")"),
              PELDOR_FIELD(Items, R"(xml:"item")"))

struct Envelope {
  xml::Name XMLName;
  std::string Body;
};
// The tag holds the namespace, a space and the local name; a root element without that namespace
// is refused.
PELDOR_RECORD(Envelope, "xmltest",
              PELDOR_FIELD(XMLName, R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Envelope")"),
              PELDOR_FIELD(Body, ""))

struct A {
  xml::Name XMLName;
};
PELDOR_RECORD(A, "xmltest", PELDOR_FIELD(XMLName, R"(xml:"A")"))

struct WithMap {
  std::map<std::string, int> M;
};
PELDOR_RECORD(WithMap, "xmltest", PELDOR_FIELD(M, ""))

struct Attrs {
  std::string Kind;
  std::vector<xml::Attr> Rest;
};
// With typeattr, Kind takes both a plain type attribute and xsi:type. Rest receives the attributes
// that no other field claims, namespace declarations included.
PELDOR_RECORD(Attrs, "xmltest", PELDOR_FIELD(Kind, R"(xml:"type,attr,typeattr")"),
              PELDOR_FIELD(Rest, R"(xml:",any,attr")"))

// Reads its element but leaves the end tag unread, or reads it whole, as told by its attribute.
struct Hooked {
  std::string seen;
  Error raw_token_error;
  Error UnmarshalXML(xml::Decoder& d, const xml::StartElement& start) {
    // The refusal is kept and not returned, so the hook can go on with Token and the test can
    // check the text afterwards.
    raw_token_error = d.RawToken().err;
    seen = start.Name.Local;
    bool whole = !start.Attr.empty() && start.Attr[0].Value == "whole";
    // The start tag has already been read, so counting begins at 1. For "whole", <in> raises the
    // depth to 2, </in> lowers it to 1 and </h> to 0, which ends the loop. For another value the
    // bound is 1, so the loop body does not run and the element stays unread.
    int depth = 1;
    while (depth > (whole ? 0 : 1)) {
      auto [tok, err] = d.Token();
      if (err) return err;
      if (std::holds_alternative<xml::StartElement>(tok)) ++depth;
      if (std::holds_alternative<xml::EndElement>(tok)) --depth;
    }
    // Past the element's end the hook sees the end of input.
    if (whole && !d.Token().err.Is(peldor::base::io::Eof())) return Error::New("read past its end");
    return {};
  }
};
PELDOR_RECORD(Hooked, "xmltest")
PELDOR_HOOKS(Hooked, xml::UnmarshalerHook<Hooked>())

struct HookHolder {
  std::vector<Hooked> H;
  std::string After;
};
PELDOR_RECORD(HookHolder, "xmltest", PELDOR_FIELD(H, R"(xml:"h")"),
              PELDOR_FIELD(After, R"(xml:"after")"))

struct Node {
  std::shared_ptr<Node> N;
};
// The type refers to itself, so nested <n> elements become a chain with one link per level.
PELDOR_RECORD(Node, "xmltest", PELDOR_FIELD(N, R"(xml:"n")"))

struct Failing {
  std::vector<std::int8_t> V;
};
PELDOR_RECORD(Failing, "xmltest", PELDOR_FIELD(V, R"(xml:"v")"))

}  // namespace xmltest

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;

struct CopyCase {
  std::string field;
  std::string text;
  std::string want;  // the field's value as decimal text, or the error
};

// Brackets around S make empty text and outer spaces visible. A field without a branch, such as F
// or When, yields "?", so a new case for one needs a branch here first.
std::string FieldText(const xmltest::Numbers& n, const std::string& field) {
  if (field == "U16") return std::to_string(n.U16);
  if (field == "U64") return std::to_string(n.U64);
  if (field == "U32") return std::to_string(n.U32);
  if (field == "I16") return std::to_string(n.I16);
  if (field == "I32") return std::to_string(n.I32);
  if (field == "B") return n.B ? "true" : "false";
  if (field == "S") return "[" + n.S + "]";
  if (field == "Bytes") return std::string(n.Bytes.begin(), n.Bytes.end());
  if (field == "MaybeBytes")
    return n.MaybeBytes ? "present:" + std::to_string(n.MaybeBytes->size()) : "absent";
  return "?";
}

TEST(Decode, CopyValueRules) {
  // A negative number wraps in an unsigned field: -2 in 16 bits is 65536 - 2 = 65534. With a space
  // in front the same number fails, and the error quotes the trimmed text. Numbers are trimmed,
  // while S keeps its spaces.
  const CopyCase cases[] = {
      {"U16", "-2", "65534"},
      {"U64", "-3", "18446744073709551613"},
      {"U16", " -2", R"(strconv.ParseUint: parsing "-2": invalid syntax)"},
      {"U32", "+3", R"(strconv.ParseUint: parsing "+3": invalid syntax)"},
      {"I16", " 12 ", "12"},
      {"I16", "70000", R"(strconv.ParseInt: parsing "70000": value out of range)"},
      {"I32", "", "0"},
      {"B", "F", "false"},
      {"B", "yes", R"(strconv.ParseBool: parsing "yes": invalid syntax)"},
      {"S", "", "[]"},
      {"S", " a&amp;b ", "[ a&b ]"},
      {"Bytes", "raw&lt;", "raw<"},
      {"MaybeBytes", "", "present:0"},
  };
  for (const CopyCase& c : cases) {
    // A fresh record for each case keeps an earlier result from passing for a later one.
    xmltest::Numbers n;
    std::string doc = "<Numbers><" + c.field + ">" + c.text + "</" + c.field + "></Numbers>";
    base::Error err = Unmarshal(doc, &n);
    std::string got = err ? err.Text() : FieldText(n, c.field);
    EXPECT_EQ(got, c.want) << c.field << " <- [" << c.text << "]";
  }
  xmltest::Numbers n;
  // An empty element is an error for a date-time, whereas the empty I32 above gives 0.
  EXPECT_EQ(Unmarshal("<Numbers><When/></Numbers>", &n).Text(),
            R"(parsing time "" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "2006")");
  EXPECT_FALSE(Unmarshal("<Numbers><When>2024-05-01T12:34:56.5+02:00</When></Numbers>", &n));
  // 12:34:56 at +02:00 is 10:34:56 UTC, and the offset is kept as 2 * 3600 = 7200 seconds.
  EXPECT_EQ(n.When.Time.unix_seconds, 1714559696);
  EXPECT_EQ(n.When.Time.offset_seconds, 7200);
}

TEST(Decode, InnerXmlCharDataCommentsAndPaths) {
  xmltest::Content c;
  ASSERT_FALSE(Unmarshal("<c><x a=\"1\">t&amp;u</x>\r\n</c>", &c));
  // Inner XML is the input as written: &amp; is not replaced and \r\n is not turned into \n.
  EXPECT_EQ(c.Inner, "<x a=\"1\">t&amp;u</x>\r\n");
  // The same record is reused, so this also shows that an empty element clears the earlier
  // content.
  ASSERT_FALSE(Unmarshal("<c/>", &c));
  EXPECT_EQ(c.Inner, "");

  xmltest::Text t;
  ASSERT_FALSE(
      Unmarshal("<t>one &lt;<unknown>inner text</unknown> two<!--hi--><a><b>x</b></a>"
                "<item>1</item><item>2</item></t>",
                &t));
  // The text before and after the unknown child is joined, while the child's own text is dropped.
  EXPECT_EQ(t.Data, "one < two");
  EXPECT_EQ(t.Note, "hi");
  EXPECT_EQ(t.Deep, "x");
  EXPECT_EQ(t.Items, (std::vector<std::int32_t>{1, 2}));

  // A failing entry is taken out again.
  xmltest::Failing f;
  EXPECT_EQ(Unmarshal("<f><v>1</v><v>300</v></f>", &f).Text(),
            R"(strconv.ParseInt: parsing "300": value out of range)");
  // 300 exceeds the int8 maximum of 127; the entry decoded before it stays although the call
  // fails.
  EXPECT_EQ(f.V, (std::vector<std::int8_t>{1}));
}

TEST(Decode, AttributesTypeAttributesAndUnclaimedOnes) {
  const std::string xsi = R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";
  xmltest::Attrs after;
  // Both attributes write Kind in document order, so the later one wins; the second document swaps
  // them.
  base::Error err = Unmarshal("<r" + xsi + R"( type="plain" xsi:type="T" other="o"/>)", &after);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(after.Kind, "T");
  ASSERT_EQ(after.Rest.size(), 2u);  // the declaration and "other"
  EXPECT_EQ(after.Rest[1].Name.Local, "other");
  EXPECT_EQ(after.Rest[1].Value, "o");

  xmltest::Attrs before;
  ASSERT_FALSE(Unmarshal("<r" + xsi + R"( xsi:type="T" type="plain"/>)", &before));
  EXPECT_EQ(before.Kind, "plain");
}

TEST(Decode, Errors) {
  xmltest::Envelope env;
  EXPECT_EQ(Unmarshal("<Envelope/>", &env).Text(),
            "expected element <Envelope> in name space http://schemas.xmlsoap.org/soap/envelope/ "
            "but have no name space");
  xmltest::A a;
  base::Error wrong = Unmarshal("<B/>", &a);
  EXPECT_EQ(wrong.Text(), "expected element type <A> but have <B>");
  EXPECT_NE(wrong.As<UnmarshalError>(), nullptr);
  xmltest::WithMap m;
  EXPECT_EQ(Unmarshal("<w><M>1</M></w>", &m).Text(), "unknown type map[string]int32");

  Decoder d("<a/>");
  EXPECT_EQ(d.Decode(reflect::Value()).Text(), "non-pointer passed to Unmarshal");
  // The cast gives the template its type, which a bare nullptr could not.
  EXPECT_EQ(d.Decode(static_cast<xmltest::A*>(nullptr)).Text(), "non-pointer passed to Unmarshal");
  // Both calls failed before reading, so no byte has been consumed.
  EXPECT_EQ(d.InputOffset(), 0);

  EXPECT_TRUE(Unmarshal("", &a).Is(base::io::Eof()));
  EXPECT_TRUE(Unmarshal("<!-- only -->", &a).Is(base::io::Eof()));
}

TEST(Decode, HooksReadTheirElementAndMustReadItWhole) {
  xmltest::HookHolder whole;
  ASSERT_FALSE(Unmarshal(R"(<r><h x="whole"><in>t</in></h><after>yes</after></r>)", &whole));
  ASSERT_EQ(whole.H.size(), 1u);
  EXPECT_EQ(whole.H[0].seen, "h");
  EXPECT_EQ(whole.H[0].raw_token_error.Text(), "xml: cannot use RawToken from UnmarshalXML method");
  // Decoding resumes right behind the hook's element, although the hook itself was shown an end of
  // input there.
  EXPECT_EQ(whole.After, "yes");

  xmltest::HookHolder partial;
  EXPECT_EQ(Unmarshal(R"(<r><h x="part"><in>t</in></h></r>)", &partial).Text(),
            "xml: xmltest.Hooked.UnmarshalXML did not consume entire <h> element");
}

std::string Nested(int depth, std::string_view name) {
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<" + std::string(name) + ">";
  for (int i = 0; i < depth; ++i) doc += "</" + std::string(name) + ">";
  return doc;
}

TEST(Decode, NestingIsBounded) {
  xmltest::Node shallow;
  ASSERT_FALSE(Unmarshal(Nested(200, "n"), &shallow));
  int levels = 0;
  for (const xmltest::Node* n = &shallow; n->N; n = n->N.get()) ++levels;
  // The outermost <n> is shallow itself, so 200 elements make 199 links.
  EXPECT_EQ(levels, 199);

  xmltest::Node deep;
  EXPECT_EQ(Unmarshal(Nested(100000, "n"), &deep).Text(),
            "xml: elements nest deeper than the decoder's limit of 1000");

  // Levels no field maps are skipped without recursion.
  xmltest::Node unmapped;
  EXPECT_FALSE(Unmarshal(Nested(100000, "x"), &unmapped));

  // The decoder reads this string in place, so it needs a name that lives as long as the decoder.
  const std::string five = Nested(5, "n");
  Decoder limited(five);
  // Five elements are the root and four below it, one more than the limit allows.
  limited.MaxDepth = 3;
  xmltest::Node n;
  EXPECT_TRUE(limited.Decode(&n));
}

}  // namespace
}  // namespace peldor::torvane::dal25::xml
