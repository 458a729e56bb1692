// Encoding dal25 values with type attributes, and round trips through the decoder and libxml2.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/reflect/registry.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/xml/date_time.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/encoder.h"

namespace peldor::torvane::dal25::types {

// Two slots for values of open kind. A slot left empty produces no element, so a test that fills
// Val alone expects no other element.
struct Typed {
  AnyType Val;
  AnyType Other;
};
PELDOR_RECORD(Typed, "types", PELDOR_FIELD(Val, R"(xml:"val,typeattr")"),
              PELDOR_FIELD(Other, R"(xml:"other,typeattr")"))

struct Spec {
  std::string Name;
};
PELDOR_RECORD(Spec, "types", PELDOR_FIELD(Name, R"(xml:"name")"))

struct TraversalSpec : Spec {
  std::string Path;
};
// The base with an empty tag places the fields of Spec directly in the element, ahead of Path:
// name comes first, then path, with no wrapper around the base.
PELDOR_RECORD(TraversalSpec, "types", PELDOR_BASE(Spec, ""), PELDOR_FIELD(Path, R"(xml:"path")"))

struct BaseSpec : base::reflect::Interface {};
// A holder type private to these tests. Encoding works without registering its implementers, but
// the round trip test registers both records before it decodes into one.
PELDOR_INTERFACE(BaseSpec, "types")

struct Selection {
  // The tag on this field gives the root element its name and the namespace urn:dal25, which the
  // child elements then share.
  xml::Name XMLName;
  ManagedObjectReference This;
  std::vector<BaseSpec> Item;
  std::string Kind;
  std::int32_t Count = 0;
  // The tag outer>inner writes the text inside two nested elements, so the flat field has to be
  // found again one level deeper.
  std::string Deep;
  std::vector<AnyType> Values;
  xml::DateTime When;
  std::shared_ptr<LocalizedMethodFault> Fault;
};
// The fields cover different tag forms: a root name, a child element, an attribute, a nested path,
// repeated typed values, and a pointer that is left out when null.
PELDOR_RECORD(Selection, "types", PELDOR_FIELD(XMLName, R"(xml:"urn:dal25 Selection")"),
              PELDOR_FIELD(This, R"(xml:"_this")"), PELDOR_FIELD(Item, R"(xml:"item,typeattr")"),
              PELDOR_FIELD(Kind, R"(xml:"kind,attr")"), PELDOR_FIELD(Count, R"(xml:"count")"),
              PELDOR_FIELD(Deep, R"(xml:"outer>inner")"),
              PELDOR_FIELD(Values, R"(xml:"value,typeattr")"), PELDOR_FIELD(When, R"(xml:"when")"),
              PELDOR_FIELD(Fault, R"(xml:"fault,omitempty")"))

namespace {

namespace reflect = base::reflect;

// Stores the value itself, so the holder's type is T and value() points to a T. This suits
// built-ins, references and array records.
template <class T>
void Hold(base::reflect::Interface& holder, T value) {
  holder.Set(reflect::TypeOf<T>(), std::make_shared<T>(std::move(value)));
}

// Stores a shared pointer to the value, so the holder's type is shared_ptr<T> and value() points
// to that pointer. Reading the record back therefore takes two steps of dereferencing. Polymorphic
// records such as Spec are held this way.
template <class T>
void HoldRef(base::reflect::Interface& holder, T value) {
  holder.Set(reflect::TypeOf<std::shared_ptr<T>>(),
             std::make_shared<std::shared_ptr<T>>(std::make_shared<T>(std::move(value))));
}

// The encoder repeats this declaration on each element that carries a type attribute and does not
// hoist it to the root, so the expected strings below need it several times.
constexpr std::string_view kDecl =
    R"(xmlns:XMLSchema-instance="http://www.w3.org/2001/XMLSchema-instance")";

TEST(EncodeTypeAttr, BuiltInsAndRecordsCarryTheirTypeName) {
  Typed num;
  Hold<std::int32_t>(num.Val, 5);
  EXPECT_EQ(xml::Marshal(num).value, "<Typed><val " + std::string(kDecl) +
                                         R"( XMLSchema-instance:type="xsd:int">5</val></Typed>)");

  // A reference has a plain type attribute of its own. It must appear beside the namespaced one,
  // with neither replacing the other.
  Typed ref;
  Hold(ref.Val, ManagedObjectReference{"HostSystem", "host-1"});
  Hold<std::string>(ref.Other, "s");
  EXPECT_EQ(
      xml::Marshal(ref).value,
      "<Typed><val " + std::string(kDecl) +
          R"( XMLSchema-instance:type="ManagedObjectReference" type="HostSystem">host-1</val>)"
          "<other " +
          std::string(kDecl) + R"( XMLSchema-instance:type="xsd:string">s</other></Typed>)");

  // A kind without a wire name fails the whole call: the error names the kind and the text is
  // empty, although the opening tags came before the failing value.
  Typed address;
  Hold(address.Val, reflect::Uintptr{1});
  auto [out, err] = xml::Marshal(address);
  EXPECT_EQ(err.Text(), "don't know what to do for type: uintptr");
  EXPECT_EQ(out, "");
}

TEST(EncodeTypeAttr, SequencesOfPolymorphicRecordsHaveNoWrapper) {
  Selection two;
  two.Item.resize(2);
  HoldRef(two.Item[0], Spec{"a"});
  HoldRef(two.Item[1], TraversalSpec{{"b"}, "p"});
  std::string text = xml::Marshal(two).value;
  EXPECT_NE(
      text.find("<item " + std::string(kDecl) +
                R"( XMLSchema-instance:type="Spec"><name>a</name></item><item )" +
                std::string(kDecl) +
                R"( XMLSchema-instance:type="TraversalSpec"><name>b</name><path>p</path></item>)"),
      std::string::npos)
      << text;

  // An empty list writes no element at all, even though the tag of Item has no omitempty.
  Selection none;
  EXPECT_EQ(xml::Marshal(none).value.find("<item"), std::string::npos);
}

// Flattens a document into one line per element in document order, using a parser independent of
// our own. An element k in namespace n with attribute a="1" becomes "{n}k {}a=1". Element text is
// not recorded. Input that fails to parse gives a single marker line, so a comparison fails with a
// readable cause.
std::vector<std::string> Libxml2Elements(const std::string& doc) {
  std::vector<std::string> out;
  xmlDocPtr parsed =
      xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (parsed == nullptr) return {"unparsable"};
  // libxml2 uses null for a missing string, which is read as empty here. The cast is needed
  // because xmlChar is an unsigned char.
  auto text = [](const xmlChar* s) {
    return std::string(s ? reinterpret_cast<const char*>(s) : "");
  };
  // A lambda cannot name itself, so it receives itself as self. The loop covers the siblings and
  // the recursion covers the children; text nodes are skipped.
  auto walk = [&](auto& self, xmlNodePtr n) -> void {
    for (; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      std::string line = "{" + (n->ns ? text(n->ns->href) : "") + "}" + text(n->name);
      // libxml2 keeps namespace declarations apart from this list, so no xmlns entries show up.
      // The token loop in the test has to filter them out itself.
      for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
        // The content comes back as a fresh allocation that the caller must release with xmlFree
        // once it is copied into the line.
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        line += " {" + (a->ns ? text(a->ns->href) : "") + "}" + text(a->name) + "=" + text(v);
        xmlFree(v);
      }
      // Added before the children are visited, which gives the order of the start tags and so
      // matches the order in which our decoder returns its tokens.
      out.push_back(line);
      self(self, n->children);
    }
  };
  walk(walk, xmlDocGetRootElement(parsed));
  xmlFreeDoc(parsed);
  return out;
}

TEST(EncodeRoundTrip, DecodesBackEqualAndParsesWithLibxml2) {
  RegisterTypes();
  // The decoder needs to know that both records may stand in a BaseSpec before it can fill the
  // items.
  reflect::RegisterImplementer<BaseSpec, Spec>(true);
  reflect::RegisterImplementer<BaseSpec, TraversalSpec>(true);
  Selection s;
  s.This = {"PropertyCollector", "propertyCollector"};
  s.Item.resize(2);
  HoldRef(s.Item[0], Spec{"a"});
  HoldRef(s.Item[1], TraversalSpec{{"b"}, "p"});
  s.Kind = "k";
  s.Count = -3;
  s.Deep = "deep";
  // One built-in, one array record and one record with an attribute of its own, so that three
  // different shapes of typed value go through the same field.
  s.Values.resize(3);
  Hold<std::int64_t>(s.Values[0], 7);
  Hold(s.Values[1], ArrayOfString{{"x", "y"}});
  Hold(s.Values[2], ManagedObjectReference{"Datastore", "ds-1"});
  // The half second and the offset from UTC both have to survive the trip for the later comparison
  // to hold.
  std::ignore = s.When.UnmarshalText("2024-05-01T12:34:56.5+02:00");
  s.Fault = std::make_shared<LocalizedMethodFault>();
  HoldRef(s.Fault->Fault, NotAuthenticated{});
  s.Fault->LocalizedMessage = "no";

  auto [text, err] = xml::Marshal(s);
  ASSERT_FALSE(err) << err.Text();

  xml::Decoder d(text);
  // The two test records are resolved here and other names fall through to the registry. The
  // function returns the plain record type, yet the items below come back as shared pointers to
  // it.
  d.TypeFunc = [](std::string_view name) -> const reflect::Type* {
    if (name == "Spec") return reflect::TypeOf<Spec>();
    if (name == "TraversalSpec") return reflect::TypeOf<TraversalSpec>();
    return Types(name);
  };
  Selection back;
  ASSERT_FALSE(d.Decode(&back)) << text;
  EXPECT_EQ(back.This, s.This);
  ASSERT_EQ(back.Item.size(), 2u);
  EXPECT_EQ(back.Item[1].type(), reflect::TypeOf<std::shared_ptr<TraversalSpec>>());
  EXPECT_EQ((*static_cast<std::shared_ptr<TraversalSpec>*>(back.Item[1].value()))->Path, "p");
  EXPECT_EQ(back.Kind, "k");
  EXPECT_EQ(back.Count, -3);
  EXPECT_EQ(back.Deep, "deep");
  ASSERT_EQ(back.Values.size(), 3u);
  EXPECT_EQ(*static_cast<std::int64_t*>(back.Values[0].value()), 7);
  EXPECT_EQ(static_cast<ArrayOfString*>(back.Values[1].value())->String,
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*static_cast<ManagedObjectReference*>(back.Values[2].value()),
            (ManagedObjectReference{"Datastore", "ds-1"}));
  EXPECT_EQ(back.When, s.When);
  ASSERT_NE(back.Fault, nullptr);
  EXPECT_EQ(back.Fault->Fault.type(), reflect::TypeOf<std::shared_ptr<NotAuthenticated>>());
  EXPECT_EQ(back.Fault->LocalizedMessage, "no");

  std::vector<std::string> elements = Libxml2Elements(text);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0], "{urn:dal25}Selection {}kind=k");
  EXPECT_EQ(elements[1], "{urn:dal25}_this {}type=PropertyCollector");
  EXPECT_EQ(elements[2], "{urn:dal25}item {http://www.w3.org/2001/XMLSchema-instance}type=Spec");
  // Our own reading of the same text gives the same elements.
  xml::Decoder tokens(text);
  // Filled from a second decoder over the same text, since the first one has already consumed its
  // input.
  std::vector<std::string> ours;
  for (;;) {
    auto [tok, terr] = tokens.Token();
    // The end of input also arrives as an error. A real failure would stop the loop early too, and
    // would then show as a shorter list in the comparison.
    if (terr) break;
    if (auto* st = std::get_if<xml::StartElement>(&tok)) {
      std::string line = "{" + st->Name.Space + "}" + st->Name.Local;
      for (const xml::Attr& a : st->Attr) {
        // Drops both forms of declaration, the prefixed xmlns:p="..." and the default xmlns="...",
        // so that the lines agree with what libxml2 lists.
        if (a.Name.Space == "xmlns" || (a.Name.Space.empty() && a.Name.Local == "xmlns")) continue;
        line += " {" + a.Name.Space + "}" + a.Name.Local + "=" + a.Value;
      }
      ours.push_back(line);
    }
  }
  EXPECT_EQ(ours, elements);
}

}  // namespace
}  // namespace peldor::torvane::dal25::types
