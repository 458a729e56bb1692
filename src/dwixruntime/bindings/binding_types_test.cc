/*
 * Checks what binding types report about themselves, without converting any value. A table pairs
 * instances of the binding types with their kind, data type and printed definition, and later
 * tests open up the definitions that are built from other types. The struct tests cover field
 * lookup and the order in which validators run. The last test follows a definition that leads back
 * to itself and checks who owns what once the outer pointer is dropped.
 */
#include "dwixruntime/bindings/binding_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixruntime/bindings/sample_records_test_util.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"

namespace peldor::dwixruntime::bindings {
namespace {

using testrecords::Integer;
using testrecords::String;

// Returns the same errors on every call and counts the calls, so a test can tell a validator that
// found nothing from one that was not run. The counter is mutable because Validate is const.
class Always final : public Validator {
 public:
  explicit Always(std::vector<base::Error> errs) : errs_(std::move(errs)) {}
  std::vector<base::Error> Validate(const std::shared_ptr<data::StructValue>&) const override {
    ++calls;
    return errs_;
  }
  mutable int calls = 0;

 private:
  std::vector<base::Error> errs_;
};

// Gives null when the definition is null or of another kind, so a following ASSERT_NE stops the
// test before the pointer is used.
std::shared_ptr<const data::StructDefinition> AsStruct(const data::DataDefinitionPtr& d) {
  return std::dynamic_pointer_cast<const data::StructDefinition>(d);
}

TEST(BindingTypesTest, KindsReportTheirDataKindAndDefinition) {
  // One native type serves several rows, though it does not match a list, map or error; the checks
  // below read only kind, data type and definition.
  const base::reflect::Type* native = base::reflect::TypeOf<std::string>();
  struct Case {
    BindingTypePtr type;
    const BindingKind* kind;
    data::DataType dataType;
    std::string_view definition;
  } cases[] = {
      {std::make_shared<VoidType>(), &VoidBindingType, data::VOID, "VOID"},
      {Integer(), &IntegerBindingType, data::INTEGER, "INTEGER"},
      {std::make_shared<DoubleType>(), &DoubleBindingType, data::DOUBLE, "DOUBLE"},
      {std::make_shared<BooleanType>(), &BooleanBindingType, data::BOOLEAN, "BOOLEAN"},
      {std::make_shared<BlobType>(), &BlobBindingType, data::BLOB, "BLOB"},
      {String(), &StringBindingType, data::STRING, "STRING"},
      {std::make_shared<SecretType>(), &SecretBindingType, data::SECRET, "SECRET"},
      {std::make_shared<OpaqueType>(), &OpaqueBindingType, data::OPAQUE, "OPAQUE"},
      {std::make_shared<DateTimeType>(), &DateTimeBindingType, data::STRING, "STRING"},
      {std::make_shared<UriType>(), &UriBindingType, data::STRING, "STRING"},
      {std::make_shared<IdType>(), &IdBindingType, data::STRING, "STRING"},
      {std::make_shared<EnumType>("e", native), &EnumBindingType, data::STRING, "STRING"},
      {testrecords::Optional(Integer()), &OptionalBindingType, data::OPTIONAL, ""},
      {std::make_shared<ListType>(Integer(), native), &ListBindingType, data::LIST, "LIST"},
      {std::make_shared<SetType>(Integer(), native), &SetBindingType, data::LIST, "LIST"},
      {NewMapType(String(), Integer(), native), &MapBindingType, data::LIST, "LIST"},
      {testrecords::InnerBindingType(), &StructBindingType, data::STRUCTURE, "STRUCTURE"},
      {NewErrorType("e", {}, native, {}), &ErrorBindingType, data::ERROR, "ERROR"},
      {std::make_shared<DynamicStructType>("d", BindingFields{}, &StructBindingType, nullptr),
       &DynamicStructBindingType, data::DYNAMIC_STRUCTURE, "DYNAMIC_STRUCTURE"},
      {std::make_shared<AnyErrorType>(), &AnyErrorBindingType, data::ANY_ERROR, "STRUCTURE"},
      {std::make_shared<ReferenceType>(testrecords::InnerBindingType), &ReferenceBindingType,
       data::STRUCTURE_REF, "STRUCTURE"},
  };
  for (const Case& c : cases) {
    // Kinds are compared by address, so the type must return the very same kind object, not an
    // equal copy.
    EXPECT_EQ(&c.type->Kind(), c.kind) << c.kind->name;
    EXPECT_EQ(c.type->Type(), c.dataType) << c.kind->name;
    // Data type and printed definition can differ: the any-error row has ANY_ERROR but prints
    // STRUCTURE, and the optional row prints an empty text.
    EXPECT_EQ(c.type->Definition()->String(), c.definition) << c.kind->name;
  }
}

TEST(BindingTypesTest, CompositeDefinitions) {
  // A map is defined as a list whose elements are structures with the fields key and value, in
  // that order.
  auto map = NewMapType(String(), Integer(), nullptr)->Definition();
  auto entry = AsStruct(std::dynamic_pointer_cast<const data::ListDefinition>(map)->ElementType());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "map-entry");
  EXPECT_EQ(entry->FieldNames(), (std::vector<std::string>{"key", "value"}));
  EXPECT_EQ(entry->Field("key")->Type(), data::STRING);
  EXPECT_EQ(entry->Field("value")->Type(), data::INTEGER);

  // The any-error type is defined as a structure named Exception that lists no fields.
  auto exception = AsStruct(std::make_shared<AnyErrorType>()->Definition());
  EXPECT_EQ(exception->Name(), "Exception");
  EXPECT_TRUE(exception->FieldNames().empty());

  auto dynamic = std::dynamic_pointer_cast<const data::DynamicStructDefinition>(
      std::make_shared<DynamicStructType>("d", BindingFields{}, &StructBindingType, nullptr)
          ->Definition());
  ASSERT_NE(dynamic, nullptr);
  // The accepted data type follows from the kind passed as third argument: StructBindingType
  // becomes STRUCTURE.
  EXPECT_EQ(dynamic->ValidDataTypes(), std::vector<data::DataType>{data::STRUCTURE});

  // The reference receives the function itself, not its result, and its definition is that of the
  // type the function returns.
  auto viaRef =
      AsStruct(std::make_shared<ReferenceType>(testrecords::InnerBindingType)->Definition());
  EXPECT_EQ(viaRef->Name(), "test.inner");
  EXPECT_EQ(viaRef->FieldNames(), std::vector<std::string>{"label"});
}

TEST(StructTypeTest, AccessorsAndValidatorsInOrder) {
  auto inner = std::dynamic_pointer_cast<const StructType>(testrecords::InnerBindingType());
  // Unknown names are answered with null or an empty text rather than a failure.
  EXPECT_EQ(inner->Field("nope"), nullptr);
  EXPECT_EQ(inner->CanonicalField("nope"), "");
  EXPECT_EQ(inner->CanonicalField("label"), "Label");
  EXPECT_TRUE(NewStructType("empty", {}, nullptr, {})->FieldNames().empty());

  auto first = std::make_shared<Always>(std::vector<base::Error>{base::Error::New("first")});
  auto second = std::make_shared<Always>(std::vector<base::Error>{base::Error::New("second")});
  // The first validator that returns errors ends the run: the result holds only "first", and the
  // second validator is not called.
  auto checked = NewStructType("s", {}, nullptr, {}, {first, second});
  auto errs = checked->Validate(data::NewStructValue("s"));
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].Text(), "first");
  EXPECT_EQ(second->calls, 0);
  // Without validators the result is empty, even though the value is named "s" and the type
  // "none".
  EXPECT_TRUE(NewStructType("none", {}, nullptr, {})->Validate(data::NewStructValue("s")).empty());
}

// A record that contains itself through a ReferenceType would make Definition() descend for
// ever; the inner meeting becomes a reference resolved to the outer definition.
TEST(DefinitionTest, ARecordContainingItselfEnds) {
  auto def = AsStruct(testrecords::SampleBindingType()->Definition());
  ASSERT_NE(def, nullptr);
  auto children = std::dynamic_pointer_cast<const data::ListDefinition>(def->Field("children"));
  ASSERT_NE(children, nullptr);
  auto ref = std::dynamic_pointer_cast<const data::StructRefDefinition>(children->ElementType());
  ASSERT_NE(ref, nullptr);
  // Pointer equality: the inner reference leads to the same definition object, not to a second
  // copy of it.
  EXPECT_EQ(ref->Target(), def);

  // The reference must not keep its structure alive: dropping the definition frees all of it.
  std::weak_ptr<const data::StructDefinition> held = def;
  // Both local owners are released, leaving only the reference. If it owned its target, the two
  // would hold each other and the weak pointer would not expire.
  def.reset();
  children.reset();
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(ref->Target(), nullptr);
  // A reference whose target has gone counts as unresolved and yields one error.
  EXPECT_EQ(ref->CheckResolved().size(), 1u);
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
