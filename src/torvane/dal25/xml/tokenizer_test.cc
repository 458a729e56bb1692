/*
 * Runs short XML documents through the decoder and compares what comes out as plain text. ReadAll
 * calls Token or RawToken until an error comes back, and Describe turns the tokens into strings,
 * so an expected result is a list of strings plus the error that ended the reading. Decoder
 * options are fields, set after construction and before the first read. Two small readers stand on
 * the input side: one converts a charset, the other fails once its text is used up. A change to
 * the format written by NameText or Describe shifts the expected strings throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/gofmt/quote.h"
#include "base/io/io.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/syntax_error.h"

namespace peldor::torvane::dal25::xml {
namespace {

namespace io = base::io;

// Space goes in braces before the local name, so Space "u" and Local "e" give "{u}e". For raw
// tokens the braces hold the prefix as written, for translated ones the namespace it stands for.
std::string NameText(const Name& n) {
  return n.Space.empty() ? n.Local : "{" + n.Space + "}" + n.Local;
}

// One line per token, so that a whole document's tokens compare as one list.
std::string Describe(const Token& t) {
  if (const auto* s = std::get_if<StartElement>(&t)) {
    std::string out = "<" + NameText(s->Name);
    // Attributes keep the order of the token, and values are written without quotes or escapes, so
    // a duplicate attribute shows up twice, as in "<a b=1 b=2>".
    for (const Attr& a : s->Attr) out += " " + NameText(a.Name) + "=" + a.Value;
    return out + ">";
  }
  if (const auto* e = std::get_if<EndElement>(&t)) return "</" + NameText(e->Name) + ">";
  if (const auto* c = std::get_if<CharData>(&t)) return "text:" + std::string(c->Data.view());
  if (const auto* c = std::get_if<Comment>(&t)) return "comment:" + std::string(c->Data.view());
  if (const auto* p = std::get_if<ProcInst>(&t)) {
    return "pi:" + p->Target + ":" + std::string(p->Inst.view());
  }
  if (const auto* d = std::get_if<Directive>(&t)) return "directive:" + std::string(d->Data.view());
  // Reached when the token holds none of the kinds tested above.
  return "none";
}

struct Read {
  std::vector<std::string> tokens;
  base::Error err;  // what ended the reading: io::Eof() at a clean end
};

// An error is the sole way out of the loop, and the end of input counts as one. The decoder is
// taken by reference so that a caller can set its options first and go on calling it afterwards.
Read ReadAll(Decoder& d, bool raw = false) {
  Read r;
  for (;;) {
    auto [t, err] = raw ? d.RawToken() : d.Token();
    // Tested before the token is described: whatever comes along with an error is not recorded.
    if (err) {
      r.err = err;
      return r;
    }
    // The string is built before the next call to the decoder, because a token's bytes hold only
    // until then.
    r.tokens.push_back(Describe(t));
  }
}

Read ReadAll(std::string_view doc) {
  Decoder d(doc);
  return ReadAll(d);
}

struct SyntaxCase {
  std::string doc;
  std::string error;
};

TEST(Tokenizer, SyntaxErrorsCarryTheirLineAndExactText) {
  const SyntaxCase cases[] = {
      {"<r>\n\n<s></r>", "XML syntax error on line 3: element <s> closed by </r>"},
      {"<a>\n<b>", "XML syntax error on line 2: unexpected EOF"},
      {"</a>", "XML syntax error on line 1: unexpected end element </a>"},
      {R"(<a b="x<y"/>)", "XML syntax error on line 1: unescaped < inside quoted string"},
      {"<a b=x/>", "XML syntax error on line 1: unquoted or missing attribute value in element"},
      {"<a>x]]>y</a>", "XML syntax error on line 1: unescaped ]]> not in CDATA section"},
      {"<a>&#x110000;</a>", "XML syntax error on line 1: invalid character entity &#x110000;"},
      {"<a>&#1;</a>", "XML syntax error on line 1: illegal character code U+0001"},
      {"<a>&#0;</a>", "XML syntax error on line 1: illegal character code U+0000"},
      {"<a>&nbsp;</a>", "XML syntax error on line 1: invalid character entity &nbsp;"},
      {"<a>&#X41;</a>", "XML syntax error on line 1: invalid character entity &# (no semicolon)"},
      {"<a>&amp</a>", "XML syntax error on line 1: invalid character entity &amp (no semicolon)"},
      {"<!-- a -- b -->",
       R"(XML syntax error on line 1: invalid sequence "--" not allowed in comments)"},
      {"<!-x-->", "XML syntax error on line 1: invalid sequence <!- not part of <!--"},
      {"<![CDAT[x]]>", "XML syntax error on line 1: invalid <![ sequence"},
      {"<a><![CDATA[x", "XML syntax error on line 1: unexpected EOF in CDATA section"},
      {"<1a/>", "XML syntax error on line 1: invalid XML name: 1a"},
      {"< a/>", "XML syntax error on line 1: expected element name after <"},
      {"<a></ >", "XML syntax error on line 1: expected element name after </"},
      {"<a></a x>", "XML syntax error on line 1: invalid characters between </a and >"},
      {"<? x?>", "XML syntax error on line 1: expected target name after <?"},
      {"<a/ >", "XML syntax error on line 1: expected /> in element"},
      {"<a =\"1\"/>", "XML syntax error on line 1: expected attribute name in element"},
      {"<a b/>", "XML syntax error on line 1: attribute name without = in element"},
      {R"(<p:a xmlns:p="u1" xmlns:q="u2"></q:a>)",
       "XML syntax error on line 1: element <a> in space u1 closed by </a> in space u2"},
      {"<a>x\xFFy</a>", "XML syntax error on line 1: invalid UTF-8"},
      {"<a>\n\x01</a>", "XML syntax error on line 2: illegal character code U+0001"},
      {"<a>\xEF\xBF\xBE</a>", "XML syntax error on line 1: illegal character code U+FFFE"},
  };
  for (const SyntaxCase& c : cases) {
    Decoder d(c.doc);
    Read r = ReadAll(d);
    // A fatal assertion: a document that ends without a SyntaxError stops the whole test, and the
    // cases after it do not run.
    ASSERT_TRUE(r.err.As<SyntaxError>() != nullptr) << c.doc << " gave " << r.err.Text();
    EXPECT_EQ(r.err.Text(), c.error) << c.doc;
    // The error is sticky.
    EXPECT_EQ(d.Token().err, r.err) << c.doc;
    // The reading above used Token, so this also checks that the error carries over to the other
    // call.
    EXPECT_EQ(d.RawToken().err, r.err) << c.doc;
  }
}

// The eight references join into a single text token. The surrogate &#xD800; is replaced by
// U+FFFD, while a number beyond Unicode, such as &#x110000; in the test above, is an error.
TEST(Tokenizer, ReferencesAreReplaced) {
  EXPECT_EQ(ReadAll("<a>&#65;&#x41;&lt;&gt;&amp;&apos;&quot;&#xD800;</a>").tokens,
            (std::vector<std::string>{"<a>", "text:AA<>&'\"\uFFFD", "</a>"}));
}

// A converter for ISO-8859-1: each byte becomes the character of the same code.
class Latin1Reader final : public io::Reader {
 public:
  explicit Latin1Reader(std::unique_ptr<io::Reader> in) : in_(std::move(in)) {}
  // Takes one byte from the input when nothing is pending, encodes it as UTF-8 and hands out as
  // much as fits. Input is not read ahead of what the caller has been given.
  base::Result<std::size_t> Read(std::span<char> buf) override {
    if (pending_.empty()) {
      char byte;
      auto [n, err] = in_->Read(std::span<char>(&byte, 1));
      // With no byte read, the input's own error, the end included, goes to the caller unchanged.
      if (n == 0) return {0, err};
      // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 must become U+00E9,
      // which is the two bytes C3 A9.
      base::gofmt::AppendRune(pending_, static_cast<unsigned char>(byte));
    }
    // A buffer of one byte gets just the first half of a two-byte character; the rest stays
    // pending for the next call.
    std::size_t n = std::min(buf.size(), pending_.size());
    std::copy_n(pending_.data(), n, buf.data());
    pending_.erase(0, n);
    return {n, {}};
  }

 private:
  std::unique_ptr<io::Reader> in_;
  // UTF-8 bytes of the current character not yet handed out, two at most.
  std::string pending_;
};

TEST(Tokenizer, XmlDeclarationChecksVersionAndEncoding) {
  auto first_error = [](std::string_view doc) { return ReadAll(doc).err.Text(); };
  EXPECT_EQ(first_error(R"(<?xml version="2.0"?><a/>)"),
            R"(xml: unsupported version "2.0"; only version 1.0 is supported)");
  EXPECT_EQ(first_error(R"(<?xml version="1.0" encoding="ISO-8859-1"?><a/>)"),
            R"(xml: encoding "ISO-8859-1" declared but Decoder.CharsetReader is nil)");
  // The encoding name matches UTF-8 whatever its case, so no CharsetReader is needed.
  EXPECT_TRUE(ReadAll(R"(<?xml version="1.0" encoding="Utf-8"?><a/>)").err.Is(io::Eof()));
  // Blanks around "=" make the version count as absent.
  EXPECT_TRUE(ReadAll(R"(<?xml version = "2.0"?><a/>)").err.Is(io::Eof()));
  // Any processing instruction named xml is checked, wherever it stands.
  EXPECT_EQ(first_error(R"(<a><?xml version='3'?></a>)"),
            R"(xml: unsupported version "3"; only version 1.0 is supported)");

  Decoder failing(R"(<?xml version="1.0" encoding="ISO-8859-1"?><a/>)");
  failing.CharsetReader =
      [](std::string_view,
         std::unique_ptr<io::Reader>) -> base::Result<std::unique_ptr<io::Reader>> {
    return {nullptr, base::Error::New("no")};
  };
  EXPECT_EQ(ReadAll(failing).err.Text(), R"(xml: opening charset "ISO-8859-1": no)");
  // Reading the same decoder again returns the stored error at once; a charset failure is not a
  // SyntaxError.
  EXPECT_EQ(ReadAll(failing).err.As<SyntaxError>(), nullptr);

  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</a>";
  auto converter = [](std::string_view charset,
                      std::unique_ptr<io::Reader> in) -> base::Result<std::unique_ptr<io::Reader>> {
    EXPECT_EQ(charset, "ISO-8859-1");
    return {std::make_unique<Latin1Reader>(std::move(in)), {}};
  };
  // The same bytes are read from memory and from a stream. The "\n" token expected right after the
  // declaration shows that the converter takes over at the very next byte, with none lost or
  // repeated.
  Decoder in_memory(latin1);
  in_memory.CharsetReader = converter;
  io::StringReader stream_input(latin1);
  Decoder streamed(stream_input);
  streamed.CharsetReader = converter;
  for (Decoder* d : {&in_memory, &streamed}) {
    Read r = ReadAll(*d);
    EXPECT_TRUE(r.err.Is(io::Eof())) << r.err.Text();
    EXPECT_EQ(r.tokens, (std::vector<std::string>{R"(pi:xml:version="1.0" encoding="ISO-8859-1")",
                                                  "text:\n", "<a>", "text:caf\u00E9", "</a>"}));
  }
}

// Yields its text, then fails: a decoder that asks for more input than it needs sees the failure.
class ThenFail final : public io::Reader {
 public:
  explicit ThenFail(std::string_view text) : text_(text) {}
  base::Result<std::size_t> Read(std::span<char> buf) override {
    // An error other than io::Eof(), so the tests can tell a read too far from a normal end.
    if (text_.empty()) return {0, base::Error::New("read past the element")};
    std::size_t n = std::min(buf.size(), text_.size());
    std::copy_n(text_.data(), n, buf.data());
    text_.remove_prefix(n);
    return {n, {}};
  }

 private:
  std::string_view text_;
};

TEST(Tokenizer, SelfClosingElementEndsWithoutReadingFurther) {
  ThenFail input("<a/>");
  Decoder d(input);
  EXPECT_EQ(Describe(d.Token().value), "<a>");
  // The end token must come from the "/>" already read; asking the input for one more byte would
  // bring the failure here.
  auto [end, err] = d.Token();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(Describe(end), "</a>");
  // Now more input is really needed, and the reader's error comes through with its text unchanged.
  EXPECT_EQ(d.Token().err.Text(), "read past the element");
}

TEST(Tokenizer, EndOfInputIsNotAnError) {
  for (std::string_view doc : {"", " \n\t", "<!-- a -->\n<!---->"}) {
    Read r = ReadAll(doc);
    EXPECT_TRUE(r.err.Is(io::Eof())) << doc;
    EXPECT_EQ(r.err.As<SyntaxError>(), nullptr);
  }
  // An empty comment still yields a token.
  EXPECT_EQ(ReadAll("<!---->").tokens, std::vector<std::string>{"comment:"});
}

TEST(Tokenizer, TokensAsWritten) {
  struct Case {
    std::string doc;
    std::vector<std::string> tokens;
  };
  // A CDATA section ends at its first "]]>" that leaves the brackets before it as data: "]]]]>"
  // gives "]]". In a directive, ">" inside quotes or nested brackets does not end it, and an inner
  // comment is dropped.
  const Case cases[] = {
      // Line ends are normalised in text, not in comments.
      {"<a>a\r\nb\rc</a><!--x\r\ny-->", {"<a>", "text:a\nb\nc", "</a>", "comment:x\r\ny"}},
      {"<a><![CDATA[<&]]></a>", {"<a>", "text:<&", "</a>"}},
      {"<a><![CDATA[]]]]></a>", {"<a>", "text:]]", "</a>"}},
      {"<a b=\"1\" b='2'/>", {"<a b=1 b=2>", "</a>"}},
      {"<a b=\"x\ty\nz\"/>", {"<a b=x\ty\nz>", "</a>"}},
      {"<?target  some data ?>", {"pi:target:some data "}},
      {"<!DOCTYPE a [<!-- c --><!ENTITY e \"x>y\">]>",
       {"directive:DOCTYPE a [<!ENTITY e \"x>y\">]"}},
      {"<!DOCTYPE a '<x>' <b>>", {"directive:DOCTYPE a '<x>' <b>"}},
  };
  for (const Case& c : cases) {
    Read r = ReadAll(c.doc);
    EXPECT_TRUE(r.err.Is(io::Eof())) << c.doc << ": " << r.err.Text();
    EXPECT_EQ(r.tokens, c.tokens) << c.doc;
  }
  // The directive declares nothing.
  EXPECT_EQ(ReadAll("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>").err.Text(),
            "XML syntax error on line 1: invalid character entity &e;");
}

TEST(Tokenizer, TokenBytesAreValidUntilTheNextCallAndCopiesLast) {
  Decoder d("<a>first</a><!--second-->");
  std::ignore = d.Token();
  Token text = d.Token().value;
  Token copy = CopyToken(text);
  std::ignore = d.Token();
  // This call yields the comment, whose bytes may take the place of "first". From here on the copy
  // alone may be read, not text.
  std::ignore = d.Token();
  EXPECT_EQ(Describe(copy), "text:first");
}

TEST(Tokenizer, NamespacesAreTranslatedAndRestoredOnClose) {
  // Covers the uneven rules: k2 has no prefix and stays without a namespace despite the default
  // "d", the undeclared xsi stays as its prefix, and <s> after </r> no longer sees "d".
  const std::string doc =
      R"(<r xmlns="d" xmlns:p="u"><p:e p:k="1" k2="2" xsi:type="t" xml:lang="en"/></r><s/>)";
  Read r = ReadAll(doc);
  EXPECT_TRUE(r.err.Is(io::Eof())) << r.err.Text();
  EXPECT_EQ(r.tokens, (std::vector<std::string>{"<{d}r xmlns=d {xmlns}p=u>",
                                                "<{u}e {u}k=1 k2=2 {xsi}type=t "
                                                "{http://www.w3.org/XML/1998/namespace}lang=en>",
                                                "</{u}e>", "</{d}r>", "<s>", "</s>"}));

  // Raw reading leaves prefixes where translation would put namespaces, so p:e becomes "{p}e"
  // rather than "{u}e".
  Decoder raw(doc);
  EXPECT_EQ(ReadAll(raw, true).tokens,
            (std::vector<std::string>{"<r xmlns=d {xmlns}p=u>",
                                      "<{p}e {p}k=1 k2=2 {xsi}type=t {xml}lang=en>", "</{p}e>",
                                      "</r>", "<s>", "</s>"}));

  // An inner declaration hides an outer one only inside its element.
  EXPECT_EQ(ReadAll(R"(<p:a xmlns:p="1"><p:b xmlns:p="2"/><p:c/></p:a>)").tokens,
            (std::vector<std::string>{"<{1}a {xmlns}p=1>", "<{2}b {xmlns}p=2>", "</{2}b>", "<{1}c>",
                                      "</{1}c>", "</{1}a>"}));

  Decoder with_default("<a/>");
  with_default.DefaultSpace = "urn:default";
  EXPECT_EQ(ReadAll(with_default).tokens,
            (std::vector<std::string>{"<{urn:default}a>", "</{urn:default}a>"}));
}

TEST(Tokenizer, NonStrictModeAcceptsHtmlHabits) {
  struct Case {
    std::string doc;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"<p><br>x</p>", {"<p>", "<br>", "</br>", "text:x", "</p>"}},
      {"<a checked>", {"<a checked=checked>"}},
      {"<a b=c>", {"<a b=c>"}},
      {"<a>&nbsp;&bogus</a>", {"<a>", "text:&nbsp;&bogus", "</a>"}},
      {"<a><b></a>", {"<a>", "<b>", "</b>", "</a>"}},
  };
  for (const Case& c : cases) {
    Decoder d(c.doc);
    d.Strict = false;
    // Upper case on purpose: it must still match <br> in the first case, which gets its "</br>"
    // straight after the start tag.
    d.AutoClose = {"BR"};
    // The ending error is not compared, as <a checked> leaves its element open.
    EXPECT_EQ(ReadAll(d).tokens, c.tokens) << c.doc;
  }
}

TEST(Tokenizer, EntityTableIsConsultedInStrictModeToo) {
  Decoder d("<a>&nbsp;&euro;</a>");
  // The decoder holds a pointer to the table, not a copy. Without it, &nbsp; is a syntax error in
  // strict mode.
  d.Entity = &HTMLEntity();
  EXPECT_EQ(ReadAll(d).tokens, (std::vector<std::string>{"<a>", "text:\u00A0\u20AC", "</a>"}));
}

TEST(Tokenizer, InputOffsetCountsConsumedBytes) {
  Decoder d("<a>text</a>");
  std::ignore = d.Token();
  EXPECT_EQ(d.InputOffset(), 3);
  std::ignore = d.Token();
  // 3 bytes of "<a>" plus 4 of "text" make 7: the "<" that ends the text is not counted as
  // consumed.
  EXPECT_EQ(d.InputOffset(), 7);
}

}  // namespace
}  // namespace peldor::torvane::dal25::xml
