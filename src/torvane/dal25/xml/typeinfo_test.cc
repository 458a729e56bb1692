/*
 * Checks tag parsing, conflict handling, the descriptor cache and the type-name tables against
 * small records registered here. WithTag feeds structFieldInfo one tag at a time without touching
 * the cache, while the TypeInfo tests go through getTypeInfo and share its process-wide cache. The
 * embedding and chain records set up one clash or layout apiece, so a test can tell from the
 * resulting paths which field was kept.
 */
#include "torvane/dal25/xml/typeinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/gofmt/quote.h"
#include "base/reflect/interface.h"
#include "torvane/dal25/xml/date_time.h"

namespace xmltest {

namespace reflect = peldor::base::reflect;

// Its XMLName tag gives the type a fixed element name, which fields of this type must match or
// inherit.
struct Inner {
  peldor::torvane::dal25::xml::Name XMLName;
  std::string V;
};
PELDOR_RECORD(Inner, "xmltest", PELDOR_FIELD(XMLName, R"(xml:"inner")"), PELDOR_FIELD(V, ""))

struct Plain {
  std::string X;
};
PELDOR_RECORD(Plain, "xmltest", PELDOR_FIELD(X, R"(xml:"x")"))

struct Other {
  // The same tag as in Plain, in a second type, so that embedding both makes two equal paths at
  // one depth.
  std::string X;
};
PELDOR_RECORD(Other, "xmltest", PELDOR_FIELD(X, R"(xml:"x")"))

struct Color : reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(Color, "xmltest")

// One record per conflict case; each is named Rec so that messages read "xmltest.Rec".
namespace tags {
struct Rec {
  std::string F;
  Inner Item;
};
PELDOR_RECORD(Rec, "xmltest", PELDOR_FIELD(F, ""), PELDOR_FIELD(Item, ""))
}  // namespace tags

namespace chain {
struct Rec {
  std::string A;
  std::string B;
};
// A's path "p>q" runs through the element that B claims as "p".
PELDOR_RECORD(Rec, "xmltest", PELDOR_FIELD(A, R"(xml:"p>q")"), PELDOR_FIELD(B, R"(xml:"p")"))
}  // namespace chain

namespace own_first {
// The own field is merged first, so the promoted one arrives later and is dropped.
struct Rec {
  std::string X;
  Plain Embedded;
};
PELDOR_RECORD(Rec, "xmltest", PELDOR_FIELD(X, R"(xml:"x")"), PELDOR_EMBED(Embedded, ""))
}  // namespace own_first

namespace own_last {
// Here the promoted field is merged first and must be erased when the own one arrives.
struct Rec {
  Plain Embedded;
  std::string X;
};
PELDOR_RECORD(Rec, "xmltest", PELDOR_EMBED(Embedded, ""), PELDOR_FIELD(X, R"(xml:"x")"))
}  // namespace own_last

namespace twice {
struct Rec {
  Plain First;
  Other Second;
};
PELDOR_RECORD(Rec, "xmltest", PELDOR_EMBED(First, ""), PELDOR_EMBED(Second, ""))
}  // namespace twice

namespace by_pointer {
// Combines a promotion through a null pointer, a tag on the embedded field and a private field.
struct Rec {
  std::string A;
  std::shared_ptr<Plain> Embedded;
  std::string hidden;
};
PELDOR_RECORD(Rec, "xmltest", PELDOR_FIELD(A, ""), PELDOR_EMBED(Embedded, R"(xml:"ignored")"),
              PELDOR_FIELD(hidden, ""))
}  // namespace by_pointer

namespace concurrent {
// Used by the thread test alone, so the cache has no descriptor of it when the threads start.
struct Rec {
  std::string A;
  std::int32_t B = 0;
};
PELDOR_RECORD(Rec, "xmltest", PELDOR_FIELD(A, R"(xml:"a,attr")"), PELDOR_FIELD(B, R"(xml:"b")"))
}  // namespace concurrent

}  // namespace xmltest

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;

// Field F of xmltest.Rec as if it carried `tag`.
base::Result<fieldInfo> WithTag(const std::string& tag, std::size_t field = 0) {
  const reflect::Type* rec = reflect::TypeOf<xmltest::tags::Rec>();
  // Works on a copy, so the registered record keeps its tag; the copy also keeps its index, which
  // is why the grammar cases expect idx {0}.
  reflect::Field f = rec->fields[field];
  f.tag = reflect::Tag("xml:" + base::gofmt::Quote(tag));
  auto [finfo, err] = structFieldInfo(rec, f);
  finfo.field = nullptr;  // points at the copy above
  return {std::move(finfo), err};
}

struct TagCase {
  std::string tag;
  int flags;
  std::string name;
  std::string xmlns;
  std::vector<std::string> parents;
};

TEST(FieldInfo, TagGrammar) {
  // ",any" gains the element flag (64 | 1 = 65) but ",any,attr" does not, and ">c" takes F as its
  // parent. "-," is a name because just the bare "-" removes a field, and BuildTypeInfo handles
  // that before parsing.
  const TagCase cases[] = {
      {"-,", fElement, "-", "", {}},
      {"urn:x v,attr", fAttr, "v", "urn:x", {}},
      {",typeattr", fElement | fTypeAttr, "F", "", {}},
      {"val,typeattr", fElement | fTypeAttr, "val", "", {}},
      {"a,omitempty,bogus", fElement | fOmitEmpty, "a", "", {}},
      {",any,attr", fAny | fAttr, "F", "", {}},
      {",any", fAny | fElement, "F", "", {}},
      {"a>b>c", fElement, "c", "", {"a", "b"}},
      {">c", fElement, "c", "", {"F"}},
      {"type,attr,typeattr", fAttr | fTypeAttr, "type", "", {}},
      {",chardata", fCharData, "F", "", {}},
      {"", fElement, "F", "", {}},
  };
  for (const TagCase& c : cases) {
    auto [finfo, err] = WithTag(c.tag);
    ASSERT_FALSE(err) << c.tag << ": " << err.Text();
    EXPECT_EQ(finfo.flags, c.flags) << c.tag;
    EXPECT_EQ(finfo.name, c.name) << c.tag;
    EXPECT_EQ(finfo.xmlns, c.xmlns) << c.tag;
    EXPECT_EQ(finfo.parents, c.parents) << c.tag;
    EXPECT_EQ(finfo.idx, std::vector<std::size_t>{0}) << c.tag;
  }
}

TEST(FieldInfo, TagErrors) {
  // The cases follow the order of the checks: mode and option rules, a namespace without a name,
  // then chains. ",chardata,attr" is 8 | 2 = 10, which matches no allowed mode.
  const std::pair<std::string, std::string> cases[] = {
      {",cdata,comment", R"(xml: invalid tag in field F of type xmltest.Rec: ",cdata,comment")"},
      {"x,chardata", R"(xml: invalid tag in field F of type xmltest.Rec: "x,chardata")"},
      {",chardata,omitempty",
       R"(xml: invalid tag in field F of type xmltest.Rec: ",chardata,omitempty")"},
      {",chardata,attr", R"(xml: invalid tag in field F of type xmltest.Rec: ",chardata,attr")"},
      {"urn:x ,attr",
       R"(xml: namespace without name in field F of type xmltest.Rec: "urn:x ,attr")"},
      {"a>", "xml: trailing '>' in field F of type xmltest.Rec"},
      {"a>b,attr", "xml: a>b chain not valid with attr flag"},
  };
  for (const auto& [tag, text] : cases) EXPECT_EQ(WithTag(tag).err.Text(), text) << tag;

  // Field 1 is Item, of type Inner. A written name that differs from "inner" is an error, while an
  // empty tag takes "inner".
  EXPECT_EQ(WithTag("item", 1).err.Text(),
            R"(xml: name "item" in tag of xmltest.Rec.Item conflicts with name "inner" in )"
            "xmltest.Inner.XMLName");
  auto [named, err] = WithTag("", 1);
  EXPECT_FALSE(err);
  EXPECT_EQ(named.name, "inner");
}

TEST(TypeInfo, ConflictingPathsFailWithTagPathError) {
  // The second round shows that the failure left nothing in the cache that could be returned as a
  // descriptor.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto [tinfo, err] = getTypeInfo(reflect::TypeOf<xmltest::chain::Rec>());
    EXPECT_EQ(tinfo, nullptr);
    ASSERT_NE(err.As<TagPathError>(), nullptr);
    EXPECT_EQ(err.Text(),
              R"(xmltest.Rec field "A" with tag "p>q" conflicts with field "B" with tag "p")");
  }
  // The paths {0, 0} and {1, 0} are equally deep, so neither field can win.
  auto [twice, err] = getTypeInfo(reflect::TypeOf<xmltest::twice::Rec>());
  EXPECT_EQ(err.Text(),
            R"(xmltest.Rec field "X" with tag "x" conflicts with field "X" with tag "x")");
}

TEST(TypeInfo, AFieldOfTheRecordHidesAPromotedOne) {
  for (const reflect::Type* t :
       {reflect::TypeOf<xmltest::own_first::Rec>(), reflect::TypeOf<xmltest::own_last::Rec>()}) {
    auto [tinfo, err] = getTypeInfo(t);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(tinfo->fields.size(), 1u);
    // One step in idx marks the record's own field; the promoted one would have two.
    EXPECT_EQ(tinfo->fields[0].idx.size(), 1u);
    EXPECT_EQ(tinfo->fields[0].field->name, "X");
  }
}

TEST(TypeInfo, EmbeddedThroughAPointerIsFlattenedAndPrivateFieldsAreIgnored) {
  auto [tinfo, err] = getTypeInfo(reflect::TypeOf<xmltest::by_pointer::Rec>());
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(tinfo->fields.size(), 2u);
  EXPECT_EQ(tinfo->fields[0].name, "A");
  // The embedded record's own tag plays no part; its field comes at its place.
  EXPECT_EQ(tinfo->fields[1].name, "x");
  // Step 1 is the embedded pointer and step 0 is X inside it.
  EXPECT_EQ(tinfo->fields[1].idx, (std::vector<std::size_t>{1, 0}));
  // "hidden" is not public.
}

TEST(TypeInfo, ValueAllocatesMissingEmbeddedRecordsOnlyWhenAsked) {
  auto [tinfo, err] = getTypeInfo(reflect::TypeOf<xmltest::by_pointer::Rec>());
  ASSERT_FALSE(err);
  const fieldInfo& x = tinfo->fields[1];
  xmltest::by_pointer::Rec rec;
  // The lookup without allocation comes first, while the pointer is still null; it gives an empty
  // Value and must leave the record as it was.
  EXPECT_FALSE(value(x, reflect::Value::Of(rec), false));
  EXPECT_EQ(rec.Embedded, nullptr);
  reflect::Value located = value(x, reflect::Value::Of(rec), true);
  ASSERT_NE(rec.Embedded, nullptr);
  *located.As<std::string>() = "set";
  EXPECT_EQ(rec.Embedded->X, "set");
}

TEST(TypeInfo, SixteenThreadsGetOneDescriptor) {
  std::vector<const typeInfo*> seen(16);
  {
    // jthread joins when this block ends, so the slots are read after all threads have written;
    // each writes its own.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back(
          [&seen, i] { seen[i] = getTypeInfo(reflect::TypeOf<xmltest::concurrent::Rec>()).value; });
    }
  }
  ASSERT_NE(seen[0], nullptr);
  for (const typeInfo* t : seen) EXPECT_EQ(t, seen[0]);
  EXPECT_EQ(seen[0]->fields.size(), 2u);
}

TEST(TypeInfo, NonRecordsAndNameHaveEmptyDescriptors) {
  // Name is a struct, yet it is treated as a plain value and not mapped field by field.
  for (const reflect::Type* t : {reflect::TypeOf<std::string>(), reflect::TypeOf<Name>()}) {
    auto [tinfo, err] = getTypeInfo(t);
    ASSERT_FALSE(err);
    EXPECT_TRUE(tinfo->fields.empty());
    EXPECT_FALSE(tinfo->xmlname.has_value());
  }
}

TEST(TypeNames, TypeToString) {
  // Types with a declared name of their own, such as Color and Plain, give that name without the
  // "xmltest" package; DateTime is a record too but has a built-in name.
  const std::pair<const reflect::Type*, std::string> named[] = {
      {reflect::TypeOf<reflect::Int>(), "xsd:long"},
      {reflect::TypeOf<std::int64_t>(), "xsd:long"},
      {reflect::TypeOf<reflect::Uint>(), "xsd:unsignedLong"},
      {reflect::TypeOf<std::int8_t>(), "xsd:byte"},
      {reflect::TypeOf<std::uint16_t>(), "xsd:unsignedShort"},
      {reflect::TypeOf<float>(), "xsd:float"},
      {reflect::TypeOf<double>(), "xsd:double"},
      {reflect::TypeOf<bool>(), "xsd:boolean"},
      {reflect::TypeOf<std::vector<std::uint8_t>>(), "xsd:base64Binary"},
      {reflect::TypeOf<std::array<std::uint8_t, 4>>(), "xsd:base64Binary"},
      {reflect::TypeOf<std::string>(), "xsd:string"},
      {reflect::TypeOf<xmltest::Color>(), "Color"},
      {reflect::TypeOf<DateTime>(), "xsd:dateTime"},
      {reflect::TypeOf<xmltest::Plain>(), "Plain"},
  };
  for (const auto& [t, text] : named) {
    auto [name, err] = typeToString(t);
    EXPECT_FALSE(err) << t->String();
    EXPECT_EQ(name, text) << t->String();
  }
  // A pointer fails even when its target has a name, and a vector passes only with byte elements.
  const std::pair<const reflect::Type*, std::string> unnamed[] = {
      {reflect::TypeOf<reflect::Uintptr>(), "uintptr"},
      {reflect::TypeOf<std::shared_ptr<xmltest::Plain>>(), "*xmltest.Plain"},
      {reflect::TypeOf<std::vector<std::string>>(), "[]string"},
      {reflect::TypeOf<std::map<std::string, int>>(), "map[string]int32"},
      {reflect::TypeOf<reflect::Any>(), "interface {}"},
  };
  for (const auto& [t, text] : unnamed) {
    EXPECT_EQ(typeToString(t).err.Text(), "don't know what to do for type: " + text);
  }
}

TEST(TypeNames, StringToTypeMapHoldsTheFourteenXsdNames) {
  const auto& table = stringToTypeMap();
  EXPECT_EQ(table.size(), 14u);
  EXPECT_EQ(table.at("xsd:int"), reflect::TypeOf<std::int32_t>());
  EXPECT_EQ(table.at("xsd:dateTime"), reflect::TypeOf<DateTime>());
  EXPECT_EQ(table.at("xsd:base64Binary"), reflect::TypeOf<std::vector<std::uint8_t>>());
  EXPECT_EQ(table.count("xs:int"), 0u);
  // Reading a type name back gives the type it was written for.
  for (const auto& [name, type] : table) EXPECT_EQ(typeToString(type).value, name);
}

TEST(TypeNames, TypeAttributeNames) {
  EXPECT_TRUE(isTypeAttr(Name{"http://www.w3.org/2001/XMLSchema-instance", "type"}));
  EXPECT_TRUE(isTypeAttr(Name{"xsi", "type"}));
  // A bare "type" without namespace or prefix is an ordinary attribute.
  EXPECT_FALSE(isTypeAttr(Name{"", "type"}));
}

}  // namespace
}  // namespace peldor::torvane::dal25::xml
