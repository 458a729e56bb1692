/*
 * Checks struct types built from one table of rows, using a tree record that holds leaf records
 * both as an optional and in a list. A counter in the leaf's binding function shows when that
 * function runs, which is how the tests see that nested types are built late. The rest covers a
 * round trip through a structure value, a record viewed through its base, and operation inputs.
 */
#include "dwixruntime/bindings/record_binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/bindings/type_converter.h"

namespace peldor::dwixruntime::bindings::testrecords {

struct Leaf : StructureOf<Leaf> {
  std::string Text;
  BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Leaf, "test", PELDOR_FIELD(Text, ""))

struct Tree : StructureOf<Tree> {
  // The trailing underscore makes the native name differ from the wire name "name" by more than
  // its case, so the lookup has to use the canonical map.
  std::string Name_;
  std::optional<Leaf> First;
  std::vector<Leaf> Leaves;
  BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Tree, "test", PELDOR_FIELD(Name_, ""), PELDOR_FIELD(First, ""),
              PELDOR_FIELD(Leaves, ""))

std::atomic<int> leafTypesBuilt = 0;

// Counts its own calls, so a test can compare the counter before and after a step.
BindingTypePtr LeafBindingType() {
  leafTypesBuilt++;
  return NewRecordType<Leaf>("test.leaf", {{"text", "Text", make::String()}});
}

BindingTypePtr TreeBindingType() {
  using namespace make;
  // Both leaf rows pass the function itself, without calling it, so building the tree type leaves
  // the leaf counter unchanged.
  return NewRecordType<Tree>("test.tree", {{"name", "Name_", String()},
                                           {"first", "First", Optional(Ref(LeafBindingType))},
                                           {"leaves", "Leaves", List<Leaf>(Ref(LeafBindingType))}});
}

// Defined here because the binding functions must be declared first, and those need the complete
// records.
BindingTypePtr Leaf::GetType_() const { return LeafBindingType(); }
BindingTypePtr Tree::GetType_() const { return TreeBindingType(); }

}  // namespace peldor::dwixruntime::bindings::testrecords

namespace peldor::dwixruntime::bindings {
namespace {

using namespace testrecords;

TEST(RecordBindingTest, OneTableGivesTheFieldsAndTheCanonicalMap) {
  auto tree = BindingAs<StructType>(TreeBindingType());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Name(), "test.tree");
  EXPECT_EQ(tree->BindingStruct(), base::reflect::TypeOf<Tree>());
  EXPECT_EQ(tree->FieldNames().size(), 3u);
  EXPECT_EQ(tree->CanonicalField("name"), "Name_");
  // Kinds are compared by address: each kind is one shared object.
  EXPECT_EQ(&tree->Field("leaves")->Kind(), &ListBindingType);
  EXPECT_NE(TreeBindingType(), TreeBindingType()) << "each call builds a new binding type";
}

TEST(RecordBindingTest, NestedRecordsAreBuiltOnlyWhenAConversionReachesThem) {
  // Other code in the same program may already have built leaf types, so the test compares with
  // this starting count and not with zero.
  const int before = leafTypesBuilt;
  BindingTypePtr tree = TreeBindingType();
  EXPECT_EQ(leafTypesBuilt, before);

  Tree record;
  record.Name_ = "oak";
  record.First = Leaf();
  record.First->Text = "first";
  // Two leaves with empty text are enough, since the count of the list is checked after the round
  // trip.
  record.Leaves.resize(2);
  auto [value, errors] = record.GetDataValue_();
  ASSERT_TRUE(errors.empty());
  // Asks for growth and not an exact number, as how often a conversion calls the function is not
  // part of the rule.
  EXPECT_GT(leafTypesBuilt, before);

  auto [native, nativeErrors] = TypeConverter().ConvertToNative(value, tree);
  ASSERT_TRUE(nativeErrors.empty());
  const Tree* back = NativeAs<Tree>(native);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name_, "oak");
  ASSERT_TRUE(back->First.has_value());
  EXPECT_EQ(back->First->Text, "first");
  EXPECT_EQ(back->Leaves.size(), 2u);
}

TEST(RecordBindingTest, ARecordSeenAsAStructureIsStillItsOwnNativeType) {
  Tree record;
  const Structure& structure = record;
  // Compares addresses: the view through the base must lead back to the same Tree object, not to a
  // copy.
  EXPECT_EQ(NativeAs<Tree>(structure.NativeSelf()), &record);
}

TEST(RecordBindingTest, AnOperationInputHasOneFieldPerParameterAndNoRecord) {
  const std::vector<FieldBinding> parameters = {
      {"id", "Id", make::Id()}, {"filter", "Filter", make::Optional(make::String())}};
  auto input = NewOperationInputType(parameters);
  EXPECT_EQ(input->Name(), "operation-input");
  EXPECT_EQ(input->CanonicalField("filter"), "Filter");
  EXPECT_EQ(input->FieldNames().size(), 2u);
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
