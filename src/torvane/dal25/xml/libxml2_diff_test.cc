// Our tokenizer and libxml2's reader must see the same elements, attributes and text in
// namespace-well-formed documents. Namespace declarations are compared through the names they
// give, and adjacent text and CDATA nodes are joined, because the two readers split text
// differently. Attribute values hold no tab, CR or LF: libxml2 normalises those.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>

#include <string>
#include <vector>

#include "base/io/io.h"
#include "testing/dal25_reply.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::xml {
namespace {

// Writes a name by its namespace and not by its prefix: "p:e" with p bound to "urn:p" is
// "{urn:p}e", and a name in no namespace is "{}a". Both readers use this form, so a difference in
// prefixes does not matter.
std::string Qualified(std::string_view space, std::string_view local) {
  return "{" + std::string(space) + "}" + std::string(local);
}

// The flat record both readers are reduced to. Text collects in `text` until a tag calls Flush,
// which stores it as one entry, or none if it is empty. "<a>text</a>" gives "<{}a", "text:text",
// "end".
struct Events {
  std::vector<std::string> list;
  std::string text;
  void Flush() {
    if (!text.empty()) list.push_back("text:" + text);
    text.clear();
  }
};

// Reads tokens until the decoder returns an error, which has to be the end of input. Any other
// error fails the expectation, and the events gathered up to then are still returned for the
// comparison.
std::vector<std::string> Ours(std::string_view doc) {
  Decoder d(doc);
  Events e;
  // Counts the open elements so that text outside the root is dropped, such as the line feed after
  // an XML declaration; libxml2 does not report that text as a node.
  int depth = 0;
  for (;;) {
    auto [t, err] = d.Token();
    if (err) {
      EXPECT_TRUE(err.Is(base::io::Eof())) << err.Text();
      break;
    }
    if (auto* s = std::get_if<StartElement>(&t)) {
      e.Flush();
      std::string line = "<" + Qualified(s->Name.Space, s->Name.Local);
      for (const Attr& a : s->Attr) {
        // "xmlns:p" arrives with Space "xmlns", and a plain "xmlns" with an empty Space, so both
        // forms need a test.
        if (a.Name.Space == "xmlns" || (a.Name.Space.empty() && a.Name.Local == "xmlns")) continue;
        line += " " + Qualified(a.Name.Space, a.Name.Local) + "=" + a.Value;
      }
      e.list.push_back(line);
      ++depth;
    } else if (std::holds_alternative<EndElement>(t)) {
      e.Flush();
      e.list.push_back("end");
      --depth;
    } else if (auto* c = std::get_if<CharData>(&t); c != nullptr && depth > 0) {
      // Comments and processing instructions match no branch and do not flush, so the text on
      // either side of them joins into one entry.
      e.text += c->Data.view();
    }
  }
  e.Flush();
  return e.list;
}

// libxml2 returns null for an absent namespace or value, and a std::string must not be built from
// null.
std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Builds the same event list from libxml2's pull reader. XML_PARSE_NONET keeps the parser from
// fetching anything over the network.
std::vector<std::string> Libxml2(std::string_view doc) {
  xmlTextReaderPtr reader = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr,
                                               nullptr, XML_PARSE_NONET);
  Events e;
  int ret;
  while ((ret = xmlTextReaderRead(reader)) == 1) {
    switch (xmlTextReaderNodeType(reader)) {
      case XML_READER_TYPE_ELEMENT: {
        e.Flush();
        // Asked before the attribute loop, because that loop moves the reader from the element to
        // its attributes, where the answer would be about another node.
        bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
        std::string line = "<" + Qualified(Text(xmlTextReaderConstNamespaceUri(reader)),
                                           Text(xmlTextReaderConstLocalName(reader)));
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
          if (xmlTextReaderIsNamespaceDecl(reader) == 1) continue;
          line += " " +
                  Qualified(Text(xmlTextReaderConstNamespaceUri(reader)),
                            Text(xmlTextReaderConstLocalName(reader))) +
                  "=" + Text(xmlTextReaderConstValue(reader));
        }
        e.list.push_back(line);
        // libxml2 sends no end node for "<b/>", so the "end" entry is added here to match the
        // decoder's separate end token.
        if (empty) e.list.push_back("end");
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        e.Flush();
        e.list.push_back("end");
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        e.text += Text(xmlTextReaderConstValue(reader));
        break;
      default:
        break;
    }
  }
  // The read call gives 1 for each node, 0 at the end of the document and a negative number on a
  // parse error.
  EXPECT_EQ(ret, 0) << "libxml2 refused the document";
  xmlFreeTextReader(reader);
  e.Flush();
  return e.list;
}

// Each document aims at a point where two readers could part: entities, line endings, CDATA
// between text, prefixes bound again on an inner element, and a default namespace cancelled with
// xmlns="". The one with CDATA, a comment and an instruction must give the single text "before<raw
// & after more".
const char* const kCorpus[] = {
    "<a/>",
    "<a>text</a>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"1\" c='two'>x<b/>y</a>",
    "<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x20AC;</a>",
    "<a>one\r\ntwo\rthree\nfour</a>",
    "<a>before<![CDATA[<raw & ]]>after<!-- comment --> more<?pi data?></a>",
    "<a>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</a>",
    "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:e p:k=\"1\" k2=\"2\"><f/></p:e><g xmlns=\"\"/></r>",
    "<p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\" p:x=\"y\"/><p:c/></p:a>",
    "<a xml:lang=\"en\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:type=\"xsd:string\">v</a>",
    "<!DOCTYPE a><a attr=\"&lt;&#38;&gt;\">\n  <b>  spaced  </b>\n</a>",
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soapenv:Body><soapenv:Fault><faultcode>ServerFaultCode</faultcode>"
    "<faultstring></faultstring><detail><NotAuthenticatedFault xmlns=\"urn:dal25\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"NotAuthenticated\">"
    "<object type=\"SessionManager\">SessionManager</object><privilegeId>System.View"
    "</privilegeId></NotAuthenticatedFault></detail></soapenv:Fault></soapenv:Body>"
    "</soapenv:Envelope>",
};

// Attributes are compared in the order each reader gives them, since they are joined into one
// string per element. A failing corpus entry prints its document.
TEST(Libxml2Differential, SameElementsAttributesAndText) {
  for (const char* doc : kCorpus) EXPECT_EQ(Ours(doc), Libxml2(doc)) << doc;
  std::string reply = testing::PropertyCollectorReply(50);
  EXPECT_EQ(Ours(reply), Libxml2(reply));
}

}  // namespace
}  // namespace peldor::torvane::dal25::xml
