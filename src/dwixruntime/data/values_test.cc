/*
 * Pins down the behaviour of data values that other code relies on: kind names, text forms, the
 * difference between errors and structures, and what the getters return when a value is unset,
 * missing or of another kind. Error texts are compared in full, so rewording a message breaks
 * these tests. The last test also captures the log, because some getters log a missing field and
 * others stay silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::data {
namespace {

using log::LogCapture;

TEST(DataTypeTest, NamesTheFifteenKinds) {
  EXPECT_EQ(DataType{14}.String(), "DYNAMIC_STRUCTURE");
  EXPECT_EQ(DataType{13}.String(), "STRUCTURE_REF");
  EXPECT_EQ(VOID.String(), "VOID");
  EXPECT_EQ(ANY_ERROR.String(), "ANY_ERROR");
  // Numbers that name no kind give an empty text instead of failing.
  EXPECT_EQ(DataType{0}.String(), "");
  EXPECT_EQ(DataType{16}.String(), "");
}

// Doubles are written with the fewest digits needed. 100000 stays plain while 1000000 becomes
// "1e+06", and small numbers such as 0.00001 also take an exponent, of at least two digits.
TEST(ScalarValuesTest, TextForms) {
  const struct {
    double v;
    const char* want;
  } doubles[] = {{1234567, "1.234567e+06"}, {0.00001, "1e-05"}, {100000, "100000"}, {0.5, "0.5"},
                 {1000000, "1e+06"},        {0.25, "0.25"}};
  for (const auto& d : doubles) EXPECT_EQ(DoubleValue(d.v).String(), d.want);
  EXPECT_EQ(IntegerValue(-7).String(), "-7");
  EXPECT_EQ(IntegerValue(-42).MarshalJSON(), "-42");
  EXPECT_EQ(VoidValue().Value(), nullptr);
}

// Kinds are told apart by Type() and by the tokens; an error value is never a structure.
TEST(ValueKindsTest, ErrorAndStructureDiffer) {
  DataValuePtr e = NewErrorValue("com.tuvora.dwix.std.errors.not_found");
  DataValuePtr s = NewStructValue("s");
  EXPECT_EQ(e->Type(), ERROR);
  EXPECT_EQ(s->Type(), STRUCTURE);
  // Tokens are compared by address, so each kind needs a single token object of its own.
  EXPECT_NE(&e->Token(), &s->Token());
  EXPECT_EQ(ValueAs<StructValue>(e), nullptr);
  EXPECT_NE(ValueAs<ErrorValue>(e), nullptr);
  EXPECT_NE(AsStructBase(e), nullptr);
  EXPECT_EQ(AsStructBase(NewIntegerValue(1)), nullptr);
  EXPECT_EQ(KindName(nullptr), "nil");
}

// The getters read the held value and keep two failures apart: nothing held gives "unset", a held
// value of another kind gives "mismatch".
TEST(OptionalValueTest, GettersTellUnsetFromOtherKinds) {
  EXPECT_FALSE(NewOptionalValue()->IsSet());
  EXPECT_EQ(NewOptionalValue()->String().err.Text(), "dwix.data.optional.getvalue.unset");
  EXPECT_EQ(NewOptionalValue()->Struct().err.Text(), "dwix.data.optional.getvalue.unset");
  EXPECT_EQ(NewOptionalValue(NewIntegerValue(1))->String().err.Text(),
            "dwix.data.optional.getvalue.mismatch");
  EXPECT_EQ(NewOptionalValue(NewIntegerValue(1))->Struct().err.Text(),
            "dwix.data.optional.getvalue.mismatch");
  EXPECT_EQ(NewOptionalValue(NewStringValue("t"))->String().value, "t");
  auto s = NewStructValue("s");
  // The pointers are compared, so the getter must return the held object itself, not a copy.
  EXPECT_EQ(NewOptionalValue(s)->Struct().value, s);
}

TEST(ListValueTest, LiveListAndMapMark) {
  auto list = NewListValue();
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_FALSE(list->IsMap());
  list->Add(NewIntegerValue(1));
  // Appending through List() must change the list itself; Get(1) below reads this element back.
  list->List().push_back(NewIntegerValue(2));
  EXPECT_FALSE(list->IsEmpty());
  EXPECT_EQ(ValueAs<IntegerValue>(list->Get(1))->Value(), 2);
  list->MarkAsMap();
  EXPECT_TRUE(list->IsMap());
  // The list holds two elements, and an index past the end panics instead of giving null.
  EXPECT_THROW(list->Get(5), base::Panic);
}

TEST(StructValueTest, FieldsAreLiveAndAbsentMapsAreEmpty) {
  auto s = NewStructValue("x");
  EXPECT_TRUE(s->FieldNames().empty());
  s->Fields()["a"] = NewIntegerValue(1);
  s->SetStringField("b", "t");
  // Setting "b" again replaces the text with an integer, so two field names remain, not three.
  s->SetField("b", NewIntegerValue(2));
  EXPECT_EQ(s->FieldNames().size(), 2u);
  EXPECT_TRUE(s->HasField("a"));
  EXPECT_EQ(ValueAs<IntegerValue>(s->Field("b").value)->Value(), 2);
  auto [missing, err] = s->Field("c");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(err.Text(), "dwix.data.structure.getfield.unknown c");
}

TEST(StructValueTest, TypedGettersMatchKindsExactly) {
  auto spec = NewStructValue("spec");
  spec->SetStringField("s", "text");
  spec->SetField("l", NewListValue());
  spec->SetField("e", NewErrorValue("err"));
  spec->SetField("o", NewOptionalValue(NewStringValue("in")));
  spec->SetField("secret", NewSecretValue("pw"));
  spec->SetField("st", NewStructValue("inner"));
  // Capture starts after the structure is filled, so the records come from the getters alone.
  LogCapture captured;
  EXPECT_EQ(spec->String("s").value, "text");
  EXPECT_EQ(spec->String("l").err.Text(),
            "dwix.data.structure.getfield.mismatch. Expected string but got LIST");
  EXPECT_EQ(spec->String("o").err.Text(),
            "dwix.data.structure.getfield.mismatch. Expected string but got OPTIONAL");
  // A secret is not readable as text through String(), so it cannot pass for an ordinary string.
  EXPECT_EQ(spec->String("secret").err.Text(),
            "dwix.data.structure.getfield.mismatch. Expected string but got SECRET");
  EXPECT_EQ(spec->Error("s").err.Text(),
            "dwix.data.structure.getfield.mismatch. Expected Error but got STRING");
  // This message joins field, wanted kind and actual kind without separators: "s", "Optional",
  // "STRING".
  EXPECT_EQ(spec->Optional("s").err.Text(),
            "dwix.data.structure.getfield.mismatch sOptionalSTRING");
  EXPECT_EQ(spec->Struct("e").err.Text(), "dwix.data.structure.getfield.mismatch e");
  EXPECT_EQ(spec->List("s").err.Text(), "dwix.data.structure.getfield.mismatch s");
  EXPECT_NE(spec->List("l").value, nullptr);
  EXPECT_NE(spec->Error("e").value, nullptr);
  EXPECT_NE(spec->Optional("o").value, nullptr);
  EXPECT_NE(spec->Struct("st").value, nullptr);
  // A field of the wrong kind is reported to the caller only, never logged, by List and Struct
  // too.
  EXPECT_TRUE(captured.Records().empty());

  EXPECT_EQ(spec->String("nope").err.Text(), "dwix.data.structure.getfield.unknown nope");
  EXPECT_EQ(spec->Optional("nope").err.Text(), "dwix.data.structure.getfield.unknown nope");
  EXPECT_EQ(spec->Error("nope").err.Text(), "dwix.data.structure.getfield.unknown nope");
  EXPECT_TRUE(captured.Records().empty());
  // From here the same missing field is asked for through the two getters that also log it.
  EXPECT_EQ(spec->List("nope").err.Text(), "dwix.data.structure.getfield.unknown nope");
  EXPECT_EQ(spec->Struct("nope").err.Text(), "dwix.data.structure.getfield.unknown nope");
  // Exactly two records, in call order, show that the earlier lookups of "nope" added nothing.
  EXPECT_EQ(
      captured.Texts(LogCapture::kError),
      (std::vector<std::string>{"Error getting list for nope", "Error getting struct for nope"}));
}

}  // namespace
}  // namespace peldor::dwixruntime::data
