/*
 * Checks how an operation's arguments are packed into a structure value and read back, using one
 * small input type with a required string, an optional integer and a required list. Further tests
 * run a validator that demands the fields of several record types, on its own and through a
 * dynamic structure type, and check how a list of errors becomes one error. Failures are compared
 * by their full texts, so both wording and order matter here.
 */
#include "dwixruntime/bindings/operation_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwixruntime/bindings/dynamic_struct.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/errors_to_error.h"
#include "dwixruntime/bindings/sample_records_test_util.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"

namespace peldor::dwixruntime::bindings::testrecords {

// Native record behind structure "A" in the validator test; its one field is required because its
// binding is a plain string.
struct NeedsX {
  std::string X;
};
PELDOR_RECORD(NeedsX, "test", PELDOR_FIELD(X, ""))

struct NeedsN {
  // An integer field, so that "A" and "B" ask for different field names and value kinds.
  int64_t N = 0;
};
PELDOR_RECORD(NeedsN, "test", PELDOR_FIELD(N, ""))

}  // namespace peldor::dwixruntime::bindings::testrecords

namespace peldor::dwixruntime::bindings {
namespace {

using base::reflect::TypeOf;
using namespace testrecords;

// Builds the input type afresh for each builder or extractor. The null binding struct means that
// no native record stands behind it, and the last map ties wire names such as "id" to native names
// such as "Id".
std::shared_ptr<const StructType> Input() {
  return NewStructType(
      "operation-input",
      {{"id", String()},
       {"limit", Optional(Integer())},
       {"tags", std::make_shared<ListType>(String(), TypeOf<std::vector<std::string>>())}},
      nullptr, {{"id", "Id"}, {"limit", "Limit"}, {"tags", "Tags"}});
}

TEST(StructValueBuilderTest, PacksArgumentsUnderWireNames) {
  StructValueBuilder b = NewStructValueBuilder(Input(), TypeConverter());
  b.AddStructField("Id", MakeNative<std::string>("spec-1"));
  b.AddStructField("Tags", MakeNative(std::vector<std::string>{"a"}));
  // No field maps to "Unknown", so this must neither fail nor add a fourth field to the result.
  b.AddStructField("Unknown", MakeNative<int64_t>(1));
  auto [value, errs] = b.GetStructValue();
  ASSERT_TRUE(errs.empty());
  EXPECT_EQ(value->Name(), "operation-input");
  EXPECT_EQ(value->String("id").value, "spec-1");
  // "Limit" was not added, yet the field exists in the result as an unset optional, which is why
  // three field names are counted below.
  EXPECT_FALSE(value->Optional("limit").value->IsSet());
  EXPECT_EQ(value->FieldNames().size(), 3u);

  // With "Id" left out, the string converter receives nil. The empty tags list is a valid value
  // and adds no error of its own.
  StructValueBuilder noId = NewStructValueBuilder(Input(), TypeConverter());
  noId.AddStructField("Tags", MakeNative(std::vector<std::string>{}));
  EXPECT_EQ(Texts(noId.GetStructValue().errors),
            std::vector<std::string>{
                "Expected a value of type 'string', but received a value of type 'nil'"});
  // A missing list is refused as well, but with the list conversion's own text rather than the one
  // for strings.
  StructValueBuilder noTags = NewStructValueBuilder(Input(), TypeConverter());
  noTags.AddStructField("Id", MakeNative<std::string>("x"));
  EXPECT_EQ(Texts(noTags.GetStructValue().errors),
            std::vector<std::string>{"Value of element cannot be nil"});
}

TEST(StructValueExtractorTest, ReadsParametersAsConvertToNativeDoes) {
  // Holds just "id", so "limit" and "tags" are both absent: one may be, the other may not.
  auto input = data::NewStructValue("operation-input", {{"id", data::NewStringValue("spec-1")}});
  StructValueExtractor x = NewStructValueExtractor(Input(), input, TypeConverter());
  EXPECT_EQ(*NativeAs<std::string>(x.ExtractValue("id").value), "spec-1");
  auto [limit, errs] = x.ExtractValue("limit");
  EXPECT_TRUE(errs.empty());
  EXPECT_TRUE(limit.IsNil());
  EXPECT_EQ(Texts(x.ExtractValue("nope").errors),
            std::vector<std::string>{"Binding type cannot be nil"});
  // The same missing list reads differently here than when packing, because the text comes from
  // the conversion to native.
  EXPECT_EQ(Texts(x.ExtractValue("tags").errors),
            std::vector<std::string>{
                "Expected a value of type 'LIST', but received a value of type 'nil'"});
}

TEST(HasFieldsOfValidatorTest, TriesEveryRecordType) {
  // Wrapped in a reference, so the validator has to resolve it before it can see the fields of
  // "A".
  auto a = std::make_shared<ReferenceType>([] {
    return NewStructType("A", {{"x", String()}}, TypeOf<NeedsX>(), {{"x", "X"}});
  });
  auto b = std::make_shared<ReferenceType>([] {
    return NewStructType("B", {{"n", Integer()}}, TypeOf<NeedsN>(), {{"n", "N"}});
  });
  // The value has neither "x" nor "n". A failure for "A" does not stop the check of "B", and the
  // errors follow the order of the list, two for each type.
  HasFieldsOfValidator both({a, b});
  EXPECT_EQ(Texts(both.Validate(data::NewStructValue("whatever"))),
            (std::vector<std::string>{
                "Field 'x' missing from structure 'A'", "Expected valid fields of structure 'A'",
                "Field 'n' missing from structure 'B'", "Expected valid fields of structure 'B'"}));
  // Fields for both types are present. The extra field and the structure name "any", which matches
  // neither type, do not matter.
  EXPECT_TRUE(both.Validate(data::NewStructValue("any", {{"x", data::NewStringValue("v")},
                                                         {"n", data::NewIntegerValue(1)},
                                                         {"extra", data::NewIntegerValue(2)}}))
                  .empty());
  // With no types to satisfy, an empty structure passes.
  EXPECT_TRUE(HasFieldsOfValidator({}).Validate(data::NewStructValue("any")).empty());

  // The type given here does not lend its fields to the dynamic type; its demands show up as
  // validation errors during conversion instead.
  auto dynamic = NewDynamicStructType({a});
  EXPECT_EQ(dynamic->Name(), "tuvora.dwix.dynamic_struct");
  EXPECT_TRUE(dynamic->FieldNames().empty());
  EXPECT_EQ(dynamic->BindingStruct(), &StructBindingType);
  EXPECT_EQ(Texts(TypeConverter().ConvertToNative(data::NewStructValue("s"), dynamic).errors),
            (std::vector<std::string>{"Field 'x' missing from structure 'A'",
                                      "Expected valid fields of structure 'A'"}));
}

TEST(DWIXerrorsToErrorTest, BlankBeforeEachText) {
  const base::Error a = base::Error::New("A");
  const base::Error b = base::Error::New("B");
  EXPECT_EQ(DWIXerrorsToError({a}).Text(), " A");
  EXPECT_EQ(DWIXerrorsToError({a, b}).Text(), " A B");
  // An empty list still gives an error that tests true, though its text is empty, so the result
  // cannot tell whether there were any errors.
  base::Error none = DWIXerrorsToError({});
  EXPECT_TRUE(none);
  EXPECT_EQ(none.Text(), "");
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
