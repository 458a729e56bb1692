/*
 * Checks the data definitions TypeConverter builds from binding types, and that a converted
 * definition validates values just as the binding type's own Definition() does. Tests build
 * binding types by hand or take them from testrecords and pass them through Convert, which expects
 * no errors. As then narrows the result to the concrete definition whose parts are compared.
 * Conversions meant to fail go around Convert and call TypeConverter directly, so that the full
 * list of error texts can be compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/sample_records_test_util.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"

namespace peldor::dwixruntime::bindings {
namespace {

using testrecords::Integer;
using testrecords::String;

// Gives null when the definition is of another kind, so a comparison with nullptr doubles as a
// check of the kind.
template <class D>
std::shared_ptr<const D> As(const data::DataDefinitionPtr& d) {
  return std::dynamic_pointer_cast<const D>(d);
}

// An error is recorded as a non-fatal failure showing the first text, and the definition is
// returned all the same, so the calling test goes on with whatever came back.
data::DataDefinitionPtr Convert(const BindingTypePtr& t) {
  auto [def, errs] = TypeConverter().ConvertToDataDefinition(t);
  EXPECT_TRUE(errs.empty()) << (errs.empty() ? "" : errs[0].Text());
  return def;
}

// A binding type the converters do not know.
class Alien final : public BindingType {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override { return nullptr; }
  data::DataType Type() const override { return data::STRING; }
  const BindingKind& Kind() const override { return kAlien; }
  // A kind object of its own, at an address no known kind has. The expected error text quotes this
  // name.
  static constexpr BindingKind kAlien{"*test.Alien"};
};

TEST(ConvertToDataDefinitionTest, NilAndUnknownKindsFailAlone) {
  EXPECT_EQ(Texts(TypeConverter().ConvertToDataDefinition(nullptr).errors),
            std::vector<std::string>{"Binding type cannot be nil"});
  // The unknown type sits two levels down, in a field of an error that is itself a field of a
  // structure, next to a field that does convert. Only the innermost text is expected: no level
  // adds a message, and no partial definition comes back.
  auto error =
      NewErrorType("e", {{"ok", Integer()}, {"x", std::make_shared<Alien>()}}, nullptr, {});
  auto outer = NewStructType("outer", {{"err", error}}, nullptr, {});
  auto [def, errs] = TypeConverter().ConvertToDataDefinition(outer);
  EXPECT_EQ(def, nullptr);
  EXPECT_EQ(Texts(errs), std::vector<std::string>{"Unexpected binding type '*test.Alien'"});
  // A null element type inside an optional has to give the same single text as a null binding type
  // at the top.
  auto nested_null = NewStructType("s", {{"f", testrecords::Optional(nullptr)}}, nullptr, {});
  EXPECT_EQ(Texts(TypeConverter().ConvertToDataDefinition(nested_null).errors),
            std::vector<std::string>{"Binding type cannot be nil"});
}

TEST(ConvertToDataDefinitionTest, SelfReferencesResolveToTheRecordsDefinition) {
  // Declared before it is assigned because the lambda names `node` in its own body. The capture is
  // by reference, so the variable must stay alive as long as a reference made from it may still be
  // resolved.
  BindingTypeFunction node;
  node = [&node] {
    return NewStructType(
        "node",
        {{"next", testrecords::Optional(std::make_shared<ReferenceType>(node))},
         {"all", std::make_shared<ListType>(std::make_shared<ReferenceType>(node), nullptr)}},
        nullptr, {});
  };
  auto def = As<data::StructDefinition>(Convert(node()));
  ASSERT_NE(def, nullptr);
  auto next = As<data::StructRefDefinition>(
      As<data::OptionalDefinition>(def->Field("next"))->ElementType());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Target()->Name(), "node");
  EXPECT_EQ(next->Target()->Fields(), def->Fields());
  auto all =
      As<data::StructRefDefinition>(As<data::ListDefinition>(def->Field("all"))->ElementType());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->Target()->Fields(), def->Fields());

  // `next` and `all` are still held here, so the definition can expire only if neither they nor
  // the references inside it own their target.
  std::weak_ptr<const data::StructDefinition> held = def;
  def.reset();
  EXPECT_TRUE(held.expired()) << "a recursive definition outlives every holder";
}

TEST(ConvertToDataDefinitionTest, MutualReferencesAndRepeatedTypes) {
  BindingTypeFunction a;
  BindingTypeFunction b;
  a = [&] { return NewStructType("A", {{"b", std::make_shared<ReferenceType>(b)}}, nullptr, {}); };
  b = [&] {
    return NewStructType("B", {{"a", testrecords::Optional(std::make_shared<ReferenceType>(a))}},
                         nullptr, {});
  };
  auto defA = As<data::StructDefinition>(Convert(a()));
  // B is named through a ReferenceType, yet it stands here as a full structure definition. Only
  // the way back to A, which is still being converted at that point, becomes a
  // StructRefDefinition.
  auto defB = As<data::StructDefinition>(defA->Field("b"));
  ASSERT_NE(defB, nullptr);
  auto back =
      As<data::StructRefDefinition>(As<data::OptionalDefinition>(defB->Field("a"))->ElementType());
  ASSERT_NE(back, nullptr);
  // Compares pointers: the target has to be the very definition returned for A, not an equal copy.
  EXPECT_EQ(back->Target(), defA);

  // The same record twice side by side is repetition without a cycle, so both fields get a full
  // structure definition rather than a reference.
  auto twice = As<data::StructDefinition>(Convert(NewStructType(
      "twice", {{"x", testrecords::InnerBindingType()}, {"y", testrecords::InnerBindingType()}},
      nullptr, {})));
  auto x = As<data::StructDefinition>(twice->Field("x"));
  auto y = As<data::StructDefinition>(twice->Field("y"));
  EXPECT_EQ(x->Name(), y->Name());
  EXPECT_EQ(x->Fields(), y->Fields());

  auto err = NewErrorType("e", {{"n", Integer()}}, nullptr, {});
  auto errs = As<data::StructDefinition>(
      Convert(NewStructType("errs", {{"p", err}, {"q", err}}, nullptr, {})));
  auto p = As<data::ErrorDefinition>(errs->Field("p"));
  auto q = As<data::ErrorDefinition>(errs->Field("q"));
  ASSERT_NE(p, nullptr);
  // Both fields share one ErrorType object, yet each gets a definition of its own; the checks
  // below show that the two still agree in name and fields.
  EXPECT_NE(p, q);
  EXPECT_EQ(p->Name(), q->Name());
  EXPECT_EQ(p->FieldNames(), q->FieldNames());
}

TEST(ConvertToDataDefinitionTest, KindsThatTravelAsOthers) {
  // Covers two kinds at once: the set becomes a list, and its enum element becomes a string.
  auto enumSet = std::make_shared<SetType>(
      std::make_shared<EnumType>("e", base::reflect::TypeOf<testrecords::Color>()), nullptr);
  EXPECT_EQ(As<data::ListDefinition>(Convert(enumSet))->ElementType()->Type(), data::STRING);
  auto map = As<data::ListDefinition>(Convert(NewMapType(String(), Integer(), nullptr)));
  auto entry = As<data::StructDefinition>(map->ElementType());
  EXPECT_EQ(entry->Name(), "map-entry");
  EXPECT_EQ(entry->Field("key")->Type(), data::STRING);
  EXPECT_EQ(entry->Field("value")->Type(), data::INTEGER);
  EXPECT_NE(As<data::AnyErrorDefinition>(Convert(std::make_shared<AnyErrorType>())), nullptr);
  for (BindingTypePtr t :
       std::vector<BindingTypePtr>{std::make_shared<DateTimeType>(), std::make_shared<UriType>(),
                                   std::make_shared<IdType>()}) {
    EXPECT_NE(As<data::StringDefinition>(Convert(t)), nullptr);
  }
  auto dynamic = As<data::DynamicStructDefinition>(Convert(
      std::make_shared<DynamicStructType>("d", BindingFields{}, &StructBindingType, nullptr)));
  EXPECT_EQ(dynamic->ValidDataTypes(), std::vector<data::DataType>{data::STRUCTURE});
}

// The record that contains itself validates alike against its own Definition() and against
// ConvertToDataDefinition's result.
TEST(ConvertToDataDefinitionTest, AgreesWithDefinitionOnARecordContainingItself) {
  data::DataDefinitionPtr converted = Convert(testrecords::SampleBindingType());
  data::DataDefinitionPtr own = testrecords::SampleBindingType()->Definition();
  auto complete = [](data::FieldMap extra) {
    data::FieldMap f = {
        {"name", data::NewStringValue("n")},
        {"count", data::NewIntegerValue(1)},
        {"sizes", data::NewListValue()},
        {"members", data::NewListValue()},
        {"colour", data::NewStringValue("c")},
        {"nested", data::NewStructValue("test.inner", {{"label", data::NewStringValue("l")}})},
        {"children", data::NewListValue()},
        {"at", data::NewStringValue("t")},
        {"link", data::NewStringValue("u")}};
    // Runs after the defaults are in place, so an extra entry replaces the default of the same
    // name: {"count", "bad"} turns the valid integer 1 into a string.
    for (auto& [k, v] : extra) f[k] = v;
    return data::NewStructValue("test.sample", std::move(f));
  };
  auto children = data::NewListValue();
  children->Add(complete({}));
  // One valid child and one with a wrong count, so the second value below fails one level down and
  // not at its own fields.
  children->Add(complete({{"count", data::NewStringValue("bad")}}));
  for (const data::DataValuePtr& v :
       std::vector<data::DataValuePtr>{complete({}), complete({{"children", children}})}) {
    EXPECT_EQ(Texts(converted->Validate(v)), Texts(own->Validate(v)));
  }
  // Keeps the comparison above from passing on empty results alone: the plain record gives no
  // texts, while the single bad count inside a child gives four.
  EXPECT_TRUE(own->Validate(complete({})).empty());
  EXPECT_EQ(Texts(own->Validate(complete({{"children", children}}))).size(), 4u);
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
