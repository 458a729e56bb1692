/*
 * Pins down how data definitions validate values, resolve structure references, report incomplete
 * input, compare with each other and convert to data values. Expected errors are written out as
 * full message texts, so both the wording and the order of the errors are part of what is checked.
 * Most validation cases share the integer and string definitions below, which is possible because
 * definitions are immutable. Constructor problems are observed through captured log messages,
 * since the constructors return a definition even for incomplete input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixruntime/data/introspection.h"
#include "dwixruntime/data/reference_resolver.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::data {
namespace {

using log::LogCapture;

// Keeps the order of the errors, so comparing the result also checks that inner errors come before
// the outer ones that locate them.
std::vector<std::string> Texts(const std::vector<base::Error>& errs) {
  std::vector<std::string> out;
  for (const base::Error& e : errs) out.push_back(e.Text());
  return out;
}

const DataDefinitionPtr kInteger = std::make_shared<IntegerDefinition>();
const DataDefinitionPtr kString = std::make_shared<StringDefinition>();

// An optional's text is empty although its type is named "OPTIONAL", and a list doesn't mention
// its elements. Names such as "s" and "e" must not show up either.
TEST(DefinitionTextTest, NamesTheKindOnly) {
  const FieldDefinitions one = {{"a", kInteger}};
  const std::pair<DataDefinitionPtr, const char*> cases[] = {
      {std::make_shared<VoidDefinition>(), "VOID"},
      {kInteger, "INTEGER"},
      {std::make_shared<DoubleDefinition>(), "DOUBLE"},
      {std::make_shared<BooleanDefinition>(), "BOOLEAN"},
      {std::make_shared<BlobDefinition>(), "BLOB"},
      {kString, "STRING"},
      {std::make_shared<SecretDefinition>(), "SECRET"},
      {std::make_shared<OpaqueDefinition>(), "OPAQUE"},
      {std::make_shared<AnyErrorDefinition>(), "ANY_ERROR"},
      {std::make_shared<ListDefinition>(std::make_shared<OptionalDefinition>(kInteger)), "LIST"},
      {std::make_shared<OptionalDefinition>(kInteger), ""},
      {NewStructDefinition("s", one), "STRUCTURE"},
      {NewErrorDefinition("e", one), "ERROR"},
      {NewStructRefDefinition("s"), "STRUCTURE_REF"},
      {NewDynamicStructDefinition(), "DYNAMIC_STRUCTURE"},
  };
  for (const auto& [def, text] : cases) EXPECT_EQ(def->String(), text);
}

// Validation goes on after a bad element. Element 0 is a bare integer where an optional is
// required, element 1 is unset and passes, and element 2 wraps a string. Each bad element gives
// two errors, the cause and then its index, and the good one still counts in the numbering, hence
// '0' and '2'.
TEST(ValidateTest, ListReportsEveryFailingElementInOrder) {
  ListDefinition def(std::make_shared<OptionalDefinition>(kInteger));
  auto list = NewListValue();
  list->Add(NewIntegerValue(1));
  list->Add(NewOptionalValue());
  list->Add(NewOptionalValue(NewStringValue("x")));
  EXPECT_EQ(Texts(def.Validate(list)),
            (std::vector<std::string>{
                "Type mismatch - expected an object of type 'OPTIONAL', but got 'INTEGER'",
                "The value 'INTEGER' at index '0' in the list is invalid",
                "Type mismatch - expected an object of type 'INTEGER', but got 'STRING'",
                "The value 'OPTIONAL' at index '2' in the list is invalid"}));
  // A structure passes a list definition whatever its name, while an integer gets just the kind
  // mismatch, with no index line.
  EXPECT_TRUE(def.Validate(NewStructValue("anything")).empty());
  EXPECT_EQ(Texts(def.Validate(NewIntegerValue(1))),
            std::vector<std::string>{
                "Type mismatch - expected an object of type 'LIST', but got 'INTEGER'"});
}

// SECRET and STRING don't stand in for each other in either direction. An optional must be present
// even when unset: a null pointer fails, an empty OptionalValue passes. The open kinds differ in
// reach: opaque takes a void value but not null, a dynamic structure refuses errors, and any-error
// refuses structures.
TEST(ValidateTest, ScalarsOptionalsAndTheOpenKinds) {
  struct Case {
    DataDefinitionPtr def;
    DataValuePtr value;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {std::make_shared<SecretDefinition>(),
       NewStringValue("pw"),
       {"Type mismatch - expected an object of type 'SECRET', but got 'STRING'"}},
      {kString,
       NewSecretValue("pw"),
       {"Type mismatch - expected an object of type 'STRING', but got 'SECRET'"}},
      {std::make_shared<OptionalDefinition>(kInteger),
       nullptr,
       {"Type mismatch - expected an object of type 'OPTIONAL', but got 'nil'"}},
      {std::make_shared<OptionalDefinition>(kInteger), NewOptionalValue(), {}},
      {std::make_shared<OpaqueDefinition>(), nullptr, {"Expected non-nil value got nil value"}},
      {std::make_shared<OpaqueDefinition>(), std::make_shared<VoidValue>(), {}},
      {NewDynamicStructDefinition(), NewStructValue("any"), {}},
      {NewDynamicStructDefinition(),
       NewErrorValue("e"),
       {"Type mismatch - expected an object of type 'DYNAMIC_STRUCTURE', but got 'ERROR'"}},
      {std::make_shared<AnyErrorDefinition>(), NewErrorValue("any"), {}},
      {std::make_shared<AnyErrorDefinition>(),
       NewStructValue("s"),
       {"Type mismatch - expected an object of type 'ANY_ERROR', but got 'STRUCTURE'"}},
  };
  // The kind's text is printed on failure to tell which row of the table broke.
  for (const Case& c : cases) EXPECT_EQ(Texts(c.def->Validate(c.value)), c.want) << c.def->String();
}

// One required and one optional field. Each call builds a new definition, so tests share no state
// through it.
std::shared_ptr<const StructDefinition> Acq() {
  return NewStructDefinition(
      "acq",
      FieldDefinitions{{"id", kInteger}, {"memo", std::make_shared<OptionalDefinition>(kString)}});
}

// The name is checked before the fields: 'other' holds a valid id and still yields only the name
// error.
TEST(ValidateTest, StructureStopsAtTheFirstFailingField) {
  auto other = NewStructValue("other", {{"id", NewIntegerValue(1)}});
  EXPECT_EQ(
      Texts(Acq()->Validate(other)),
      std::vector<std::string>{"Name mismatch for structure. Expected 'acq', but got 'other'"});
  // Passes with memo left out, as it is optional, and with an undeclared field, which is ignored.
  EXPECT_TRUE(Acq()
                  ->Validate(NewStructValue(
                      "acq", {{"id", NewIntegerValue(1)}, {"extra", NewIntegerValue(2)}}))
                  .empty());
  // Having the optional field doesn't make up for the missing required one.
  EXPECT_EQ(Texts(Acq()->Validate(NewStructValue("acq", {{"memo", NewOptionalValue()}}))),
            std::vector<std::string>{"Field 'id' missing from structure 'acq'"});
  EXPECT_EQ(Texts(Acq()->Validate(NewStructValue("acq", {{"id", NewStringValue("1")}}))),
            (std::vector<std::string>{
                "Type mismatch - expected an object of type 'INTEGER', but got 'STRING'",
                "Invalid field 'id' in structure 'acq'"}));
  // A definition named "map-entry" accepts a structure of any name and still applies its field
  // definitions. The exemption belongs to the definition: a value named "map-entry" gets none from
  // 'acq'.
  auto entry = NewStructDefinition("map-entry", FieldDefinitions{{"key", kString}});
  EXPECT_TRUE(entry->Validate(NewStructValue("whatever", {{"key", NewStringValue("k")}})).empty());
  EXPECT_EQ(
      Texts(Acq()->Validate(NewStructValue("map-entry"))),
      std::vector<std::string>{"Name mismatch for structure. Expected 'acq', but got 'map-entry'"});
}

// Stricter than for structures: an optional field of an error must be present, at least as an
// unset optional. Leaving out 'data' fails here, while leaving out 'memo' from 'acq' passes above.
TEST(ValidateTest, ErrorValuesCarryEveryFieldAndTheirExactName) {
  auto def = NewErrorDefinition(
      "e", FieldDefinitions{{"data", std::make_shared<OptionalDefinition>(kString)}});
  EXPECT_EQ(Texts(def->Validate(NewErrorValue("e"))),
            std::vector<std::string>{"Field 'data' missing from structure 'e'"});
  EXPECT_TRUE(def->Validate(NewErrorValue("e", {{"data", NewOptionalValue()}})).empty());
  // The name must match exactly for an error, also when the definition is called
  // "operation-input".
  auto op = NewErrorDefinition("operation-input", FieldDefinitions{});
  EXPECT_EQ(Texts(op->Validate(NewErrorValue("x"))),
            std::vector<std::string>{
                "Name mismatch for structure. Expected 'operation-input', but got 'x'"});
}

// The order of steps matters, since a target can be set only once. Null and the wrongly named
// 'acq' are refused without using up that chance, so the right target is still accepted
// afterwards; setting even the same one again then fails.
TEST(StructRefTest, SetTargetAndResolution) {
  auto x = NewStructRefDefinition("X");
  EXPECT_EQ(Texts(x->Validate(NewStructValue("X"))),
            std::vector<std::string>{"Structure reference of type 'X' is not resolved"});
  EXPECT_EQ(x->SetTarget(nullptr).Text(), "StructDefinition may not be nil");
  EXPECT_EQ(x->SetTarget(Acq()).Text(), "type mismatch");
  auto target = NewStructDefinition("X", FieldDefinitions{{"id", kInteger}});
  EXPECT_FALSE(x->SetTarget(target));
  EXPECT_EQ(x->SetTarget(target).Text(), "structref already resolved");
  EXPECT_TRUE(x->CheckResolved().empty());
  // Once resolved, validation is that of the target, so the error is now about the missing field.
  EXPECT_EQ(Texts(x->Validate(NewStructValue("X"))),
            std::vector<std::string>{"Field 'id' missing from structure 'X'"});
}

// References are resolved in the order they were added. With B first, the failure stops the run
// before A, which stays without a target although it is defined.
TEST(StructRefTest, ResolverStopsAtTheFirstUndefinedName) {
  ReferenceResolver resolver = NewReferenceResolver();
  auto a = NewStructDefinition("A", FieldDefinitions{});
  resolver.AddDefinition(a);
  auto refB = NewStructRefDefinition("B");
  auto refA = NewStructRefDefinition("A");
  resolver.AddReference(refB);
  resolver.AddReference(refA);
  EXPECT_TRUE(resolver.IsDefined("A"));
  // An unknown name gives a definition with an empty name, not null, so IsDefined is the way to
  // tell.
  EXPECT_EQ(resolver.Definition("B")->Name(), "");
  EXPECT_EQ(Texts(resolver.ResolveReferences()),
            std::vector<std::string>{
                "Cannot resolve structure reference, because structure 'B' is not defined"});
  EXPECT_EQ(refA->Target(), nullptr);

  // The same references can be used again because the first run set no target. With A first, it
  // keeps its target even though the run then fails at B.
  ReferenceResolver in_order = NewReferenceResolver();
  in_order.AddDefinition(a);
  in_order.AddReference(refA);
  in_order.AddReference(refB);
  EXPECT_EQ(in_order.ResolveReferences().size(), 1u);
  EXPECT_EQ(refA->Target(), a);
}

// A null field definition turns a structure into a blank one with neither name nor fields. An
// error definition keeps its name, logs each null field, and doesn't require those fields when it
// validates.
TEST(ConstructorTest, IncompleteInputIsLogged) {
  LogCapture captured;
  auto empty = NewStructDefinition("s", FieldDefinitions{{"f", nullptr}});
  EXPECT_EQ(empty->Name(), "");
  EXPECT_TRUE(empty->FieldNames().empty());
  EXPECT_EQ(captured.Texts(LogCapture::kError),
            std::vector<std::string>{"Missing value for field f"});

  LogCapture errors;
  auto e = NewErrorDefinition("e", FieldDefinitions{{"f", nullptr}, {"g", nullptr}});
  EXPECT_EQ(e->Name(), "e");
  EXPECT_EQ(errors.Texts(LogCapture::kError),
            (std::vector<std::string>{"Missing value for field f", "Missing value for field g"}));
  EXPECT_TRUE(e->Validate(NewErrorValue("e")).empty());

  // A fresh capture starts with no messages from the steps above. Passing nullopt means no fields
  // were given, which is logged, after the complaint about the name.
  LogCapture blanks;
  NewStructDefinition("", std::nullopt);
  NewErrorDefinition("", std::nullopt);
  NewStructRefDefinition("");
  EXPECT_EQ(blanks.Texts(LogCapture::kError),
            (std::vector<std::string>{
                "StructDefinition name missing", "Missing fields for StructDefinition",
                "ErrorDefinition name missing", "Missing fields for ErrorDefinition",
                "StructRef name missing"}));
}

// Field types don't count, and the comparison runs one way: each field name of `a` must exist in
// the other, which may have more. So {x} equals {x, y} despite different types, but not {}.
TEST(EqualsTest, StructuresCompareNamesAndFieldNames) {
  auto a = NewStructDefinition("a", FieldDefinitions{{"x", kInteger}});
  EXPECT_TRUE(
      a->Equals(NewStructDefinition("a", FieldDefinitions{{"x", kString}, {"y", kString}})));
  EXPECT_FALSE(a->Equals(NewStructDefinition("a", FieldDefinitions{})));
  EXPECT_FALSE(a->Equals(NewStructDefinition("b", FieldDefinitions{{"x", kInteger}})));
  EXPECT_FALSE(a->Equals(nullptr));
  EXPECT_FALSE(a->Equals(kInteger));
  EXPECT_TRUE(BooleanDefinition().Equals(std::make_shared<BooleanDefinition>()));
}

std::shared_ptr<StructValue> Form(const DataValuePtr& v) { return ValueAs<StructValue>(v); }
// Drops the error, so a missing field or one that isn't an optional comes back as null.
std::shared_ptr<OptionalValue> Opt(const std::shared_ptr<StructValue>& s, const char* field) {
  return s->Optional(field).value;
}

TEST(IntrospectionTest, WritesDefinitionsAsStructures) {
  auto s =
      NewStructDefinition("S", FieldDefinitions{{"x", std::make_shared<ListDefinition>(kInteger)}});
  auto form = ConvertOperationDataDefinitionToDataValue(std::make_shared<OptionalDefinition>(s));
  EXPECT_EQ(form->Name(), DATA_DEFINITION);
  // The four fields are there for each kind; those that don't apply hold unset optionals.
  EXPECT_EQ(form->FieldNames().size(), 4u);
  EXPECT_EQ(form->String("type").value, "OPTIONAL");
  EXPECT_FALSE(Opt(form, "name")->IsSet());
  EXPECT_FALSE(Opt(form, "fields")->IsSet());

  auto sForm = Form(Opt(form, "element_definition")->Value());
  // Asserted, not just expected, because the next lines dereference the pointer.
  ASSERT_NE(sForm, nullptr);
  EXPECT_EQ(sForm->String("name").value, "S");
  auto fields = ValueAs<ListValue>(Opt(sForm, "fields")->Value());
  ASSERT_NE(fields, nullptr);
  // The entries are named "map-entry", yet the list isn't marked as a map.
  EXPECT_FALSE(fields->IsMap());
  ASSERT_EQ(fields->List().size(), 1u);
  auto entry = Form(fields->Get(0));
  EXPECT_EQ(entry->Name(), "map-entry");
  EXPECT_EQ(entry->String("key").value, "x");
  auto listForm = entry->Struct("value").value;
  EXPECT_EQ(listForm->String("type").value, "LIST");
  EXPECT_EQ(Form(Opt(listForm, "element_definition")->Value())->String("type").value, "INTEGER");

  // The reference has no target here, and its name alone is enough for the conversion.
  auto ref = ConvertOperationDataDefinitionToDataValue(NewStructRefDefinition("R"));
  EXPECT_EQ(ref->String("name").value, "R");
  EXPECT_FALSE(Opt(ref, "fields")->IsSet());
}

}  // namespace
}  // namespace peldor::dwixruntime::data
