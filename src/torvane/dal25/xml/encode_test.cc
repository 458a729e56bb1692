/*
 * Encodes small records and compares the complete XML, or the exact error text, with what is
 * expected. The records in enctest carry the tags under test; most tests send them through the
 * helpers Xml and MarshalError, which wrap Marshal. The tests for indentation, single tokens and
 * write errors build an Encoder over a writer, because they need its settings, its state between
 * calls or a failing destination. Elements come out in the order of the registered fields, so
 * reordering a PELDOR_RECORD list changes the expected strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/io/io.h"
#include "torvane/dal25/xml/date_time.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/dal25/xml/marshal_hooks.h"

namespace enctest {

namespace xml = peldor::torvane::dal25::xml;
namespace reflect = peldor::base::reflect;
using peldor::base::Error;

// The member order matters to SimpleValues, which fills the record with a positional initialiser.
struct Simple {
  double D1 = 0;
  double D2 = 0;
  double D3 = 0;
  float F1 = 0;
  float F2 = 0;
  std::vector<std::uint8_t> Bytes;
  std::string S;
};
PELDOR_RECORD(Simple, "enctest", PELDOR_FIELD(D1, R"(xml:"d1")"), PELDOR_FIELD(D2, R"(xml:"d2")"),
              PELDOR_FIELD(D3, R"(xml:"d3")"), PELDOR_FIELD(F1, R"(xml:"f1")"),
              PELDOR_FIELD(F2, R"(xml:"f2")"), PELDOR_FIELD(Bytes, R"(xml:"b")"),
              PELDOR_FIELD(S, R"(xml:"s")"))

struct Inner {
  std::int32_t A = 0;
};
PELDOR_RECORD(Inner, "enctest", PELDOR_FIELD(A, R"(xml:"a")"))

struct Namespaced {
  // The test leaves this empty, so the element's name and namespace come from the tag.
  xml::Name XMLName;
  std::int32_t A = 0;
  std::string Own;
};
PELDOR_RECORD(Namespaced, "enctest", PELDOR_FIELD(XMLName, R"(xml:"urn:t R")"),
              PELDOR_FIELD(A, R"(xml:"a")"), PELDOR_FIELD(Own, R"(xml:"urn:own own")"))

struct Omit {
  std::int32_t Zero = 0;
  bool False = false;
  std::string Empty;
  std::vector<std::string> None;
  // Present but zero: omitempty looks at whether the optional holds a value, not at the value, so
  // <pz>0</pz> is written.
  std::optional<std::int32_t> PresentZero = 0;
  std::optional<std::int32_t> Absent;
  // Has no omitempty, yet an absent optional still writes no element.
  std::optional<std::int32_t> AbsentPlain;
  // A record is written despite omitempty, even when its fields are all zero.
  Inner Record;
  reflect::Any Held;
  reflect::Any HeldOmit;
};
PELDOR_RECORD(Omit, "enctest", PELDOR_FIELD(Zero, R"(xml:"zero,omitempty")"),
              PELDOR_FIELD(False, R"(xml:"false,omitempty")"),
              PELDOR_FIELD(Empty, R"(xml:"empty,omitempty")"),
              PELDOR_FIELD(None, R"(xml:"none,omitempty")"),
              PELDOR_FIELD(PresentZero, R"(xml:"pz,omitempty")"),
              PELDOR_FIELD(Absent, R"(xml:"absent,omitempty")"),
              PELDOR_FIELD(AbsentPlain, R"(xml:"absentPlain")"),
              PELDOR_FIELD(Record, R"(xml:"rec,omitempty")"), PELDOR_FIELD(Held, R"(xml:"held")"),
              PELDOR_FIELD(HeldOmit, R"(xml:"heldOmit,omitempty")"))

struct Parents {
  std::int32_t B = 1;
  std::int32_t C = 2;
  std::optional<std::int32_t> E;
  std::int32_t D = 3;
};
// B and C share the parent a and stand next to each other, so one <a> encloses both.
PELDOR_RECORD(Parents, "enctest", PELDOR_FIELD(B, R"(xml:"a>b")"), PELDOR_FIELD(C, R"(xml:"a>c")"),
              PELDOR_FIELD(E, R"(xml:"x>e")"), PELDOR_FIELD(D, R"(xml:"d")"))

struct CharData {
  std::string C;
};
// The record shares its name with the token type used in ChecksEveryToken, so the tests write
// enctest:: in front of it.
PELDOR_RECORD(CharData, "enctest", PELDOR_FIELD(C, R"(xml:",cdata")"))

struct Commented {
  std::string Note;
};
PELDOR_RECORD(Commented, "enctest", PELDOR_FIELD(Note, R"(xml:",comment")"))

struct Prefixed {
  std::string A;
  std::string B;
  std::string C;
  std::string D;
  std::string Lang;
};
PELDOR_RECORD(Prefixed, "enctest", PELDOR_FIELD(A, R"(xml:"http://e.com/x/ns a,attr")"),
              PELDOR_FIELD(B, R"(xml:"urn:y/ns b,attr")"),
              PELDOR_FIELD(C, R"(xml:"http://e.com/xmlstuff c,attr")"),
              PELDOR_FIELD(D, R"(xml:"urn:a:b d,attr")"),
              PELDOR_FIELD(Lang, R"(xml:"http://www.w3.org/XML/1998/namespace lang,attr")"))

struct Counts {
  // reflect::Int is what makes the type appear as "int" in the error text.
  std::map<std::string, reflect::Int> M;
};
PELDOR_RECORD(Counts, "enctest", PELDOR_FIELD(M, R"(xml:"m")"))

// Opens an element and leaves it open.
struct Leaky {
  // The suggested start element is ignored, so the open element is <x>, the name that the error
  // reports.
  Error MarshalXML(xml::Encoder& e, const xml::StartElement&) const {
    return e.EncodeToken(xml::StartElement{xml::Name{"", "x"}, {}});
  }
};
PELDOR_RECORD(Leaky, "enctest")
PELDOR_HOOKS(Leaky, xml::MarshalerHook<Leaky>())

struct Nest {
  Inner First;
  Inner Empty;
  std::string Text;
};
PELDOR_RECORD(Nest, "enctest", PELDOR_FIELD(First, R"(xml:"first")"),
              PELDOR_FIELD(Empty, R"(xml:"empty")"), PELDOR_FIELD(Text, R"(xml:"text")"))

struct Times {
  xml::DateTime When;
};
PELDOR_RECORD(Times, "enctest", PELDOR_FIELD(When, R"(xml:"when")"))

}  // namespace enctest

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;

// Uses EXPECT because the ASSERT macros of GoogleTest need a function that returns void.
template <class T>
std::string Xml(const T& v) {
  auto [out, err] = Marshal(v);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

// Also checks that no partial output is returned, as when <Commented> was already open before its
// comment was refused.
template <class T>
std::string MarshalError(const T& v) {
  auto [out, err] = Marshal(v);
  EXPECT_EQ(out, "");
  return err.Text();
}

TEST(Encode, SimpleValues) {
  // Numbers use the shortest digits that read back in their own width, so 0.1f gives 0.1 and not
  // the longer digits of its double value. Large and very small numbers take an exponent:
  // 123456789 becomes 1.23456789e+08, while 0.001 stays plain.
  enctest::Simple s{2.5e-05, 123456789, 0.001, 0.1f, 16777216.0f, {'<', 'a'}, "q\"'\t\r"};
  EXPECT_EQ(Xml(s),
            "<Simple><d1>2.5e-05</d1><d2>1.23456789e+08</d2><d3>0.001</d3><f1>0.1</f1>"
            "<f2>1.6777216e+07</f2><b>&lt;a</b><s>q&#34;&#39;&#x9;&#xD;</s></Simple>");
}

TEST(Encode, NamespacesAreDeclaredOnEveryElementThatHasOne) {
  enctest::Namespaced n;
  n.A = 1;
  n.Own = "o";
  // <a> has no namespace of its own and gets no declaration, so a reader places it in urn:t, the
  // default inherited from R.
  EXPECT_EQ(Xml(n), R"(<R xmlns="urn:t"><a>1</a><own xmlns="urn:own">o</own></R>)");
}

TEST(Encode, Omission) {
  EXPECT_EQ(Xml(enctest::Omit{}), "<Omit><pz>0</pz><rec><a>0</a></rec></Omit>");
}

TEST(Encode, ParentsOpenOnlyForPresentValues) {
  // E is absent, so its parent <x> is not opened; <a> is closed before <d> starts.
  EXPECT_EQ(Xml(enctest::Parents{}), "<Parents><a><b>1</b><c>2</c></a><d>3</d></Parents>");
}

TEST(Encode, CdataAndComments) {
  // The text contains the mark that ends a CDATA section, so it is split inside that mark: the
  // first section holds a]] and the second >b.
  EXPECT_EQ(Xml(enctest::CharData{"a]]>b"}), "<CharData><![CDATA[a]]]]><![CDATA[>b]]></CharData>");
  EXPECT_EQ(Xml(enctest::CharData{""}), "<CharData></CharData>");
  // The added space keeps the final hyphen from touching the closing mark, since XML does not
  // allow a comment to end in "--->".
  EXPECT_EQ(Xml(enctest::Commented{"x-"}), "<Commented><!--x- --></Commented>");
  EXPECT_EQ(MarshalError(enctest::Commented{"a--b"}), R"(xml: comments must not contain "--")");
}

TEST(Encode, AttributeNamespacePrefixes) {
  enctest::Prefixed p{"1", "2", "3", "4", "en"};
  // A prefix comes from the part of the namespace after its last slash. The second "ns" is taken,
  // so it becomes ns_1; "xmlstuff" starts with the reserved letters xml and gets an underscore in
  // front; "urn:a:b" has colons, which a prefix cannot hold, and gives "_". The xml prefix is
  // predefined and needs no declaration.
  EXPECT_EQ(Xml(p),
            R"(<Prefixed xmlns:ns="http://e.com/x/ns" ns:a="1" xmlns:ns_1="urn:y/ns" ns_1:b="2" )"
            R"(xmlns:_xmlstuff="http://e.com/xmlstuff" _xmlstuff:c="3" xmlns:_="urn:a:b" _:d="4" )"
            R"(xml:lang="en"></Prefixed>)");
}

TEST(Encode, MapsAreNotSimpleValues) {
  EXPECT_EQ(MarshalError(enctest::Counts{{{"a", 1}}}), "xml: unsupported type: map[string]int");
}

TEST(Encode, HooksMustCloseWhatTheyOpen) {
  EXPECT_EQ(MarshalError(enctest::Leaky{}),
            "xml: enctest.Leaky.MarshalXML wrote invalid XML: <x> not closed");
}

TEST(Encode, DateTimes) {
  enctest::Times utc;
  std::ignore = utc.When.UnmarshalText("2024-05-01T12:34:56.5Z");
  EXPECT_EQ(Xml(utc), "<Times><when>2024-05-01T12:34:56.5Z</when></Times>");
  enctest::Times zoned;
  // The same instant with an offset of 7200 seconds: the clock time moves from 12:34:56.5 to
  // 14:34:56.5.
  zoned.When.Time =
      base::gofmt::ZonedTime{utc.When.Time.unix_seconds, utc.When.Time.nanos, 7200, ""};
  EXPECT_EQ(Xml(zoned), "<Times><when>2024-05-01T14:34:56.5+02:00</when></Times>");
  enctest::Times far;
  far.When.Time.unix_seconds = 253402300800;  // 10000-01-01T00:00:00Z
  EXPECT_EQ(MarshalError(far), "Time.MarshalText: year outside of range [0,9999]");
}

TEST(Encode, Indentation) {
  std::string out;
  base::io::StringWriter w(out);
  Encoder e(w);
  e.Indent("", "  ");
  ASSERT_FALSE(e.Encode(enctest::Nest{{1}, {2}, ""}));
  // An end tag gets its own line after a child element, but <text></text> stays on one line. There
  // is no newline before the first tag or after the last.
  EXPECT_EQ(out,
            "<Nest>\n  <first>\n    <a>1</a>\n  </first>\n  <empty>\n    <a>2</a>\n  </empty>\n"
            "  <text></text>\n</Nest>");
}

// The calls share one encoder, so their order matters. A refused token leaves no output and does
// not stop the encoder, which is why the final text holds just the accepted ones.
TEST(EncodeToken, ChecksEveryToken) {
  std::string out;
  base::io::StringWriter w(out);
  Encoder e(w);
  EXPECT_FALSE(e.EncodeToken(ProcInst{"xml", Bytes::Own(R"(version="1.0")")}));
  EXPECT_FALSE(e.EncodeToken(StartElement{Name{"", "a"}, {}}));
  // Refused because the declaration is no longer the first token.
  EXPECT_EQ(e.EncodeToken(ProcInst{"xml", Bytes()}).Text(),
            "xml: EncodeToken of ProcInst xml target only valid for xml declaration, first token "
            "encoded");
  EXPECT_EQ(e.EncodeToken(Directive{Bytes::Own("a>b")}).Text(),
            "xml: EncodeToken of Directive containing wrong < or > markers");
  // The > inside the comment does not count as a marker, so the directive is balanced.
  EXPECT_FALSE(e.EncodeToken(Directive{Bytes::Own("DOCTYPE a [<!-- > -->]")}));
  EXPECT_EQ(e.EncodeToken(Comment{Bytes::Own("a-->b")}).Text(),
            "xml: EncodeToken of Comment containing --> marker");
  EXPECT_FALSE(e.EncodeToken(CharData{Bytes::Own("line\nend&")}));
  // The mismatch leaves <a> open, so the matching end tag that follows is accepted and the one
  // after it has nothing to close.
  EXPECT_EQ(e.EncodeToken(EndElement{Name{"", "b"}}).Text(),
            "xml: end tag </b> does not match start tag <a>");
  EXPECT_FALSE(e.EncodeToken(EndElement{Name{"", "a"}}));
  EXPECT_EQ(e.EncodeToken(EndElement{Name{"", "a"}}).Text(), "xml: end tag </a> without start tag");
  EXPECT_EQ(e.EncodeToken(Token{}).Text(), "xml: EncodeToken of invalid token type");
  // EncodeToken leaves its output in the buffer, so out is complete only after this call.
  ASSERT_FALSE(e.Flush());
  EXPECT_EQ(out, "<?xml version=\"1.0\"?><a><!DOCTYPE a [<!-- > -->]>line\nend&amp;</a>");
}

// Fails every write.
class FullDisk final : public base::io::Writer {
 public:
  base::Error Write(std::string_view data) override {
    ++writes;
    return base::Error::New("disk full (" + std::to_string(data.size()) + " bytes)");
  }
  int writes = 0;
};

TEST(Encode, WriteErrorsAreRememberedAndReturned) {
  FullDisk disk;
  Encoder e(disk);
  enctest::Simple big;
  // Larger than the 4096-byte buffer, so the value cannot fit in it whole.
  big.S.assign(10000, 'x');
  base::Error err = e.Encode(big);
  ASSERT_TRUE(err);
  // Tests the beginning of the text only, because the byte count depends on how much was buffered.
  EXPECT_EQ(err.Text().rfind("disk full", 0), 0u);
  EXPECT_EQ(e.Flush(), err);
  // Flush returned the remembered error without trying the destination again.
  EXPECT_EQ(disk.writes, 1);
}

}  // namespace
}  // namespace peldor::torvane::dal25::xml
