/*
 * Runs TypeConverter in both directions, from data values to native C++ values and back, through
 * the helpers ToNative and ToDwix. Results are compared as native values or text, and failures as
 * the full list of error texts, with the cause first and the enclosing levels after it. Small
 * records with hand-written struct types cover maps, optionals and missing fields, while the
 * shared sample record covers nesting and a full round trip. Where a detail goes to the log
 * instead of the error list, a LogCapture is set up before the conversion that writes it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/sample_records_test_util.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::bindings::testrecords {

// Native side of HolderType: a map whose values are lists, and a map with integer keys, which has
// to turn key texts into numbers.
struct Holder {
  std::map<std::string, std::vector<int64_t>> M;
  std::map<int64_t, std::string> ByNumber;
};
// The member names given here are the ones the canonical name tables of the struct types refer to,
// such as "n" to ByNumber.
PELDOR_RECORD(Holder, "test", PELDOR_FIELD(M, ""), PELDOR_FIELD(ByNumber, ""))

struct Plain {
  std::string X;
  std::optional<int64_t> Y;
};
// PlainType maps "x" and "y" to these members; a name not listed here, such as "Missing", is not
// found during conversion.
PELDOR_RECORD(Plain, "test", PELDOR_FIELD(X, ""), PELDOR_FIELD(Y, ""))

}  // namespace peldor::dwixruntime::bindings::testrecords

namespace peldor::dwixruntime::bindings {
namespace {

using base::reflect::TypeOf;
using data::DataValuePtr;
using log::LogCapture;
using namespace testrecords;

// A new converter is made for each call, so no case depends on an earlier one.
Converted<NativeValue> ToNative(const DataValuePtr& v, const BindingTypePtr& t) {
  return TypeConverter().ConvertToNative(v, t);
}

Converted<DataValuePtr> ToDwix(const NativeValue& v, const BindingTypePtr& t) {
  return TypeConverter().ConvertToDwix(v, t);
}

// Builds the mismatch message. Towards native the two names are data types such as INTEGER;
// towards data values they are native type names such as int64, with "nil" for no value.
std::string Unexpected(std::string_view expected, std::string_view actual) {
  return "Expected a value of type '" + std::string(expected) +
         "', but received a value of type '" + std::string(actual) + "'";
}

TEST(ConvertToNativeTest, ScalarsAndTheirFixedLeniencies) {
  struct Case {
    BindingTypePtr type;
    DataValuePtr value;
    std::optional<std::string> want;  // the result as text, none when it must fail
    std::vector<std::string> errors;
  };
  // Tries each native type in turn. An unlisted type gives "?", so a result of the wrong type
  // fails the comparison instead of passing unnoticed. Doubles print with six decimals, hence
  // "2500.000000".
  auto asText = [](const NativeValue& v) -> std::string {
    if (auto* i = NativeAs<int64_t>(v)) return std::to_string(*i);
    if (auto* d = NativeAs<double>(v)) return std::to_string(*d);
    if (auto* b = NativeAs<bool>(v)) return *b ? "true" : "false";
    if (auto* s = NativeAs<std::string>(v)) return *s;
    if (auto* bytes = NativeAs<std::vector<uint8_t>>(v))
      return std::string(bytes->begin(), bytes->end());
    return "?";
  };
  const BindingTypePtr dbl = std::make_shared<DoubleType>();
  const BindingTypePtr boolean = std::make_shared<BooleanType>();
  const BindingTypePtr blob = std::make_shared<BlobType>();
  const std::string badInteger = Unexpected("INTEGER", "STRING");
  // Texts are accepted for numbers, booleans and blobs, within limits. Surrounding white space is
  // ignored for the integer, and "null" gives the zero value. A leading zero, a hex prefix, a
  // fraction or an empty text is refused for an integer, as is 9223372036854775808, one above the
  // int64 maximum. An integer widens to a double, but a double does not become an integer, even
  // when it is whole. Line ends after base64 are ignored, so "aGk=\r\n" gives "hi".
  const Case cases[] = {
      {Integer(), data::NewStringValue("-17"), "-17", {}},
      {Integer(), data::NewStringValue("\t8\n"), "8", {}},
      {Integer(), data::NewStringValue("null"), "0", {}},
      {Integer(), data::NewIntegerValue(42), "42", {}},
      {Integer(), data::NewStringValue("08"), std::nullopt, {badInteger}},
      {Integer(), data::NewStringValue("0x10"), std::nullopt, {badInteger}},
      {Integer(), data::NewStringValue("1.0"), std::nullopt, {badInteger}},
      {Integer(), data::NewStringValue(""), std::nullopt, {badInteger}},
      {Integer(), data::NewStringValue("9223372036854775808"), std::nullopt, {badInteger}},
      {Integer(), data::NewDoubleValue(1), std::nullopt, {Unexpected("INTEGER", "DOUBLE")}},
      // An integer beyond 64 bits reaches a binding as a DOUBLE, refused as any other.
      {Integer(),
       data::NewDoubleValue(9223372036854775808.0),
       std::nullopt,
       {Unexpected("INTEGER", "DOUBLE")}},
      {dbl, data::NewStringValue("2.5e3"), "2500.000000", {}},
      {dbl, data::NewStringValue("null"), "0.000000", {}},
      {dbl, data::NewIntegerValue(7), "7.000000", {}},
      {dbl, data::NewStringValue("1e400"), std::nullopt, {Unexpected("DOUBLE", "STRING")}},
      {boolean, data::NewStringValue("false"), "false", {}},
      {boolean, data::NewStringValue("null"), "false", {}},
      {boolean, data::NewStringValue("true"), "true", {}},
      {boolean, data::NewStringValue("True"), std::nullopt, {Unexpected("BOOLEAN", "STRING")}},
      {String(), data::NewSecretValue("pw"), std::nullopt, {Unexpected("STRING", "SECRET")}},
      {blob, data::NewStringValue("aGk=\r\n"), "hi", {}},
      {blob, data::NewBlobValue({'o', 'k'}), "ok", {}},
      {blob,
       data::NewStringValue("a"),
       std::nullopt,
       {"Error in base64 decoding 'illegal base64 data at input byte 1'"}},
      {Integer(), nullptr, std::nullopt, {Unexpected("INTEGER", "nil")}},
  };
  for (const Case& c : cases) {
    auto [value, errs] = ToNative(c.value, c.type);
    // The whole list is compared, so a successful case must produce no errors at all.
    EXPECT_EQ(Texts(errs), c.errors) << c.type->Kind().name;
    // A failing case has no wanted text, and its value is not looked at.
    if (c.want) {
      EXPECT_EQ(asText(value), *c.want) << c.type->Kind().name;
    }
  }
}

TEST(ConvertToNativeTest, SecretsAcceptTextsWithTwoDebugLines) {
  // Must exist before the conversion, since the debug lines are written while it runs.
  LogCapture captured;
  // A plain string is accepted where a secret is bound. The reverse is refused: the scalar table
  // rejects a secret for a string binding.
  auto [value, errs] = ToNative(data::NewStringValue("pw"), std::make_shared<SecretType>());
  ASSERT_TRUE(errs.empty());
  EXPECT_EQ(*NativeAs<std::string>(value), "pw");
  // Exactly two debug lines are expected, in this order, and neither contains the value.
  EXPECT_EQ(captured.Texts(LogCapture::kDebug),
            (std::vector<std::string>{"Expected SecretValue. Checking for StringValue",
                                      "Expected SecretValue. Found StringValue"}));
}

TEST(DateTimeConversionTest, ParsedToUtcMillisecondsAndWrittenBack) {
  const BindingTypePtr dt = std::make_shared<DateTimeType>();
  // In the first pair 23:59:59.5 at offset -01:30 lies an hour and a half earlier than UTC shows,
  // giving 01:29:59.5 on the next day; the comma is read as a decimal point. The third pair loses
  // the digits after the milliseconds. Output has three decimals and a Z even if the input had no
  // fraction.
  const std::pair<const char*, const char*> roundTrips[] = {
      {"1999-12-31T23:59:59,5-01:30", "2000-01-01T01:29:59.500Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
      {"2024-05-01T12:00:00.123456789+02:00", "2024-05-01T10:00:00.123Z"},
  };
  for (const auto& [text, want] : roundTrips) {
    auto [native, errs] = ToNative(data::NewStringValue(text), dt);
    ASSERT_TRUE(errs.empty()) << text;
    // The offset is already removed while parsing, not only when the text is written back.
    EXPECT_EQ(NativeAs<DateTime>(native)->offset_seconds, 0);
    auto back = ToDwix(native, dt);
    EXPECT_EQ(data::ValueAs<data::StringValue>(back.value)->Value(), want);
  }
  // Refused in turn: a day that does not exist, an offset without its colon, a lower case t, and a
  // fraction of ten digits, one more than nanoseconds can hold.
  for (const char* bad : {"2024-02-30T00:00:00Z", "2024-01-01T00:00:00+0100",
                          "2024-01-01t00:00:00Z", "2024-01-01T00:00:00.1234567891Z"}) {
    auto [native, errs] = ToNative(data::NewStringValue(bad), dt);
    ASSERT_EQ(errs.size(), 1u) << bad;
    const l10n::Error* e = l10n::AsRuntimeError(errs[0]);
    EXPECT_EQ(e->ID(), "dwix.bindings.typeconverter.datetime.invalid");
    // Besides its id, the error carries three arguments, one of them the text exactly as it was
    // received.
    EXPECT_EQ(e->Args().size(), 3u);
    EXPECT_EQ(e->Args().at("dateTime"), bad);
  }

  // 123999900 nanoseconds are 123.9999 milliseconds. They are cut to .123, not rounded to .124.
  DateTime t = base::gofmt::InUTC(base::FromUnix(1591005600, 123999900));
  EXPECT_EQ(data::ValueAs<data::StringValue>(ToDwix(MakeNative(t), dt).value)->Value(),
            "2020-06-01T10:00:00.123Z");
  // The same instant held five hours ahead of UTC is written as the same text, so the held offset
  // affects neither the time nor the suffix.
  DateTime ahead = base::gofmt::InZone(base::FromUnix(1591005600, 123999900), 5 * 3600);
  EXPECT_EQ(data::ValueAs<data::StringValue>(ToDwix(MakeNative(ahead), dt).value)->Value(),
            "2020-06-01T10:00:00.123Z");
}

// Field "m" is required and "n" optional, which lets tests leave "n" out. The list and both maps
// are given a null native type; only the structure names one, Holder.
BindingTypePtr HolderType() {
  return NewStructType(
      "r",
      {{"m", NewMapType(String(), std::make_shared<ListType>(Integer(), nullptr), nullptr)},
       {"n", testrecords::Optional(NewMapType(Integer(), String(), nullptr))}},
      TypeOf<Holder>(), {{"m", "M"}, {"n", "ByNumber"}});
}

TEST(ErrorChainTest, ContextErrorsInnermostFirst) {
  // The bad element sits under four levels: "x" is no integer, at index 1 of the list, under key
  // "k", in field "m" of "r". Each level adds its own error after the cause as the conversion
  // returns.
  auto list = data::NewListValue();
  list->Add(data::NewIntegerValue(1));
  list->Add(data::NewStringValue("x"));
  auto entry =
      data::NewStructValue("map-entry", {{"key", data::NewStringValue("k")}, {"value", list}});
  auto m = data::NewListValue();
  m->MarkAsMap();
  m->Add(entry);
  auto value = data::NewStructValue("r", {{"m", m}});
  EXPECT_EQ(Texts(ToNative(value, HolderType()).errors),
            (std::vector<std::string>{
                Unexpected("INTEGER", "STRING"), "The value at index '1' of the list is invalid",
                "Invalid value for key 'k'", "Invalid field 'm' in structure 'r'"}));

  Sample s;
  // The first child is a valid default record, so the error has to name index 1, the null one.
  // Writing produces the same kind of chain as reading.
  s.Children = {std::make_shared<Sample>(), nullptr};
  EXPECT_EQ(Texts(ToDwix(BorrowNative(s), SampleBindingType()).errors),
            (std::vector<std::string>{"Value of element cannot be nil",
                                      "The value at index '1' of the list is invalid",
                                      "Invalid field 'children' in structure 'test.sample'"}));
}

TEST(MapAndSetTest, BothFormsOfMapsAndSetsOfDistinctMembers) {
  Holder h;
  h.M = {{"a", {1}}, {"b", {}}};
  auto [value, errs] = ToDwix(BorrowNative(h), HolderType());
  ASSERT_TRUE(errs.empty());
  auto m = data::ValueAs<data::StructValue>(value)->List("m").value;
  // The map is written as a list marked as a map, and each entry is a structure with key before
  // value.
  EXPECT_TRUE(m->IsMap());
  ASSERT_EQ(m->List().size(), 2u);
  for (const DataValuePtr& e : m->List()) {
    EXPECT_EQ(data::ValueAs<data::StructValue>(e)->FieldNames(),
              (std::vector<std::string>{"key", "value"}));
  }

  // Stays active for the rest of the test; the check for the parse failure of "3x" below reads
  // from it.
  LogCapture captured;
  // A map may also arrive as a structure, whose field names are the keys. The name "-3" is parsed
  // to the integer key -3, and the structure's own name "any" plays no part.
  auto byStruct = data::NewStructValue(
      "r", {{"m", data::NewListValue()},
            {"n", data::NewStructValue("any", {{"-3", data::NewStringValue("minus three")}})}});
  auto [native, err2] = ToNative(byStruct, HolderType());
  ASSERT_TRUE(err2.empty());
  EXPECT_EQ(NativeAs<Holder>(native)->ByNumber,
            (std::map<int64_t, std::string>{{-3, "minus three"}}));
  auto bad = data::NewStructValue(
      "r", {{"m", data::NewListValue()},
            {"n", data::NewStructValue("any", {{"3x", data::NewStringValue("x")}})}});
  // The error list says only which key was invalid. The reason, a failed integer parse, is found
  // in the log.
  EXPECT_EQ(Texts(ToNative(bad, HolderType()).errors),
            (std::vector<std::string>{"Invalid value for key '3x'",
                                      "Invalid field 'n' in structure 'r'"}));
  EXPECT_TRUE(
      captured.Contains("Error converting string to int64 strconv.ParseInt: parsing \"3x\""));

  // In list form an element that is no structure, here the integer 5, is skipped without an error.
  // When a key occurs twice the later entry wins, so "k" ends with {9} and not with the empty
  // list. This list is not marked as a map and is accepted all the same.
  auto listForm = data::NewListValue();
  listForm->Add(data::NewStructValue(
      "e", {{"key", data::NewStringValue("k")}, {"value", data::NewListValue()}}));
  listForm->Add(data::NewIntegerValue(5));
  auto later = data::NewListValue();
  later->Add(data::NewIntegerValue(9));
  listForm->Add(data::NewStructValue("e", {{"key", data::NewStringValue("k")}, {"value", later}}));
  auto [fromList, err3] = ToNative(data::NewStructValue("r", {{"m", listForm}}), HolderType());
  ASSERT_TRUE(err3.empty());
  EXPECT_EQ(NativeAs<Holder>(fromList)->M,
            (std::map<std::string, std::vector<int64_t>>{{"k", {9}}}));

  auto members = data::NewListValue();
  // "a" is added twice and kept once, so three elements give a set of two.
  for (const char* m2 : {"a", "b", "a"}) members->Add(data::NewStringValue(m2));
  auto setType = std::make_shared<SetType>(String(), TypeOf<std::set<std::string>>());
  auto [set, err4] = ToNative(members, setType);
  ASSERT_TRUE(err4.empty());
  EXPECT_EQ(*NativeAs<std::set<std::string>>(set), (std::set<std::string>{"a", "b"}));
  // A set goes out as an ordinary list, without the mark that maps carry.
  auto back = data::ValueAs<data::ListValue>(ToDwix(set, setType).value);
  EXPECT_FALSE(back->IsMap());
  EXPECT_EQ(back->List().size(), 2u);
}

// A required text and an optional integer, the smallest type that shows how absent, unset and
// wrapped fields differ.
BindingTypePtr PlainType() {
  return NewStructType("r", {{"x", String()}, {"y", testrecords::Optional(Integer())}},
                       TypeOf<Plain>(), {{"x", "X"}, {"y", "Y"}});
}

TEST(StructureConversionTest, FieldsByBindingOnly) {
  // A missing required field is one error on its own; no "Invalid field" context follows, unlike a
  // field that is present but wrong.
  EXPECT_EQ(
      Texts(ToNative(data::NewStructValue("r", {{"y", data::NewIntegerValue(1)}}), PlainType())
                .errors),
      std::vector<std::string>{"Field 'x' missing from structure 'r'"});
  // An absent field and a present but unset optional value both give an empty native optional.
  for (DataValuePtr y : std::vector<DataValuePtr>{nullptr, data::NewOptionalValue()}) {
    data::FieldMap fields = {{"x", data::NewStringValue("a")}};
    if (y != nullptr) fields["y"] = y;
    auto [native, errs] = ToNative(data::NewStructValue("r", fields), PlainType());
    ASSERT_TRUE(errs.empty());
    EXPECT_EQ(NativeAs<Plain>(native)->Y, std::nullopt);
  }
  // An optional value is not unwrapped for a field bound as a plain string, even though it holds a
  // string.
  EXPECT_EQ(Texts(ToNative(data::NewStructValue(
                               "r", {{"x", data::NewOptionalValue(data::NewStringValue("a"))}}),
                           PlainType())
                      .errors),
            (std::vector<std::string>{Unexpected("STRING", "OPTIONAL"),
                                      "Invalid field 'x' in structure 'r'"}));
  // The structure's name is not compared with that of the binding, and the field "extra" is
  // ignored. The optional "y" also takes a bare integer, without a wrapping optional value.
  auto [other, errs] = ToNative(data::NewStructValue("other", {{"x", data::NewStringValue("a")},
                                                               {"extra", data::NewIntegerValue(1)},
                                                               {"y", data::NewIntegerValue(5)}}),
                                PlainType());
  ASSERT_TRUE(errs.empty());
  EXPECT_EQ(NativeAs<Plain>(other)->Y, 5);

  // The canonical name "Missing" matches no member of Plain, so the field is treated as nil and
  // the string binding reports the mismatch.
  auto lacking =
      NewStructType("r", {{"missing", String()}}, TypeOf<Plain>(), {{"missing", "Missing"}});
  EXPECT_EQ(Texts(ToDwix(MakeNative(Plain{}), lacking).errors),
            (std::vector<std::string>{Unexpected("string", "nil"),
                                      "Invalid field 'missing' in structure 'r'"}));
}

TEST(SpecialKindsTest, NilBindingsVoidAndOpaque) {
  // A null binding type gives an ordinary error in both directions.
  EXPECT_EQ(Texts(ToNative(data::NewIntegerValue(1), nullptr).errors),
            std::vector<std::string>{"Binding type cannot be nil"});
  EXPECT_EQ(Texts(ToDwix(MakeNative<int64_t>(1), nullptr).errors),
            std::vector<std::string>{"Binding type cannot be nil"});
  const BindingTypePtr v = std::make_shared<VoidType>();
  EXPECT_EQ(ToDwix(NativeValue(), v).value->Type(), data::VOID);
  // The void binding drops whatever it is given: the integer 1 becomes a nil native value.
  EXPECT_TRUE(ToNative(data::NewIntegerValue(1), v).value.IsNil());
  const BindingTypePtr opaque = std::make_shared<OpaqueType>();
  EXPECT_EQ(Texts(ToDwix(MakeNative<int64_t>(1), opaque).errors),
            std::vector<std::string>{Unexpected("DataValue", "int64")});
  DataValuePtr held = data::NewIntegerValue(3);
  // The opaque binding hands the data value through, so the same pointer comes back in both
  // directions. A native value that is not a data value is refused.
  EXPECT_EQ(ToDwix(MakeNative(held), opaque).value, held);
  EXPECT_EQ(*NativeAs<DataValuePtr>(ToNative(held, opaque).value), held);
  // The optional wrapper deals with nil before the opaque binding could refuse it, and yields an
  // unset optional.
  EXPECT_EQ(
      data::ValueAs<data::OptionalValue>(ToDwix(NativeValue(), testrecords::Optional(opaque)).value)
          ->IsSet(),
      false);
  // Native types have to match exactly: an int32 is not widened, an optional is not unwrapped, and
  // an enum type is not taken as a string although it holds text. The optional is reported as
  // "*int64".
  EXPECT_EQ(Texts(ToDwix(MakeNative<int32_t>(1), Integer()).errors),
            std::vector<std::string>{Unexpected("int64", "int32")});
  EXPECT_EQ(Texts(ToDwix(MakeNative(std::optional<int64_t>(1)), Integer()).errors),
            std::vector<std::string>{Unexpected("int64", "*int64")});
  EXPECT_EQ(Texts(ToDwix(MakeNative(Color("red")), String()).errors),
            std::vector<std::string>{Unexpected("string", "test.Color")});
  // The enum binding carries its text unchanged in both directions, where the plain string binding
  // above refuses the same native type.
  auto colour = std::make_shared<EnumType>("c", TypeOf<Color>());
  EXPECT_EQ(
      data::ValueAs<data::StringValue>(ToDwix(MakeNative(Color("mauve")), colour).value)->Value(),
      "mauve");
  EXPECT_EQ(NativeAs<Color>(ToNative(data::NewStringValue("mauve"), colour).value)->value, "mauve");
}

TEST(UriConversionTest, RoundTripsAndNeverShowsAPassword) {
  const BindingTypePtr uri = std::make_shared<UriType>();
  auto [native, errs] = ToNative(data::NewStringValue("http://u:p@h:8/a?b#c"), uri);
  ASSERT_TRUE(errs.empty());
  // The value itself keeps its password through the round trip; only messages mask it.
  EXPECT_EQ(data::ValueAs<data::StringValue>(ToDwix(native, uri).value)->Value(),
            "http://u:p@h:8/a?b#c");
  // The bracket around the IPv6 host is never closed, so the text cannot be parsed.
  auto bad = ToNative(data::NewStringValue("http://[::1"), uri).errors;
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(l10n::AsRuntimeError(bad[0])->ID(), "dwix.bindings.typeconverter.uri.invalid");

  LogCapture captured;
  auto secret = ToNative(data::NewStringValue("https://u:s3cr-et@[::1"), uri).errors;
  ASSERT_EQ(secret.size(), 1u);
  // The error has to quote the failing text, so the password is replaced with xxxxx while user and
  // host stay readable. The log must not contain it either.
  EXPECT_EQ(secret[0].Text().find("s3cr-et"), std::string::npos);
  EXPECT_NE(secret[0].Text().find("https://u:xxxxx@[::1"), std::string::npos);
  EXPECT_FALSE(captured.Contains("s3cr-et"));
}

TEST(RoundTripTest, ARecordComesBackAsItWas) {
  Sample s;
  s.Name = "n";
  s.Count = -4;
  s.Limit = 9;
  // Explicitly set to an empty list, which has to come back as an empty list.
  s.Tags = std::vector<std::string>{};
  s.Sizes = {{"a", 1}, {"b", 2}};
  s.Members = {"x", "y"};
  s.Colour = Color("blue");
  s.Nested.Label = "inner";
  auto child = std::make_shared<Sample>();
  child->Name = "child";
  // Both times are whole milliseconds in UTC, here 5 ms. Writing cuts anything finer and reading
  // gives offset 0, so other values would not compare equal after the trip.
  child->At = base::gofmt::InUTC(base::FromUnix(1700000000, 5'000'000));
  child->Link = ParseUri("https://h/x").value;
  s.Children = {child};
  s.At = base::gofmt::InUTC(base::FromUnix(1700000000, 250'000'000));
  s.Link = ParseUri("http://[::1]:8/p?q#f").value;

  auto [value, errs] = ToDwix(BorrowNative(s), SampleBindingType());
  ASSERT_TRUE(errs.empty()) << errs[0].Text();
  auto [native, errs2] = ToNative(value, SampleBindingType());
  ASSERT_TRUE(errs2.empty()) << errs2[0].Text();
  // Refers into the value held by native, which therefore has to outlive these checks.
  const Sample& back = *NativeAs<Sample>(native);
  EXPECT_EQ(back.Name, "n");
  EXPECT_EQ(back.Count, -4);
  EXPECT_EQ(back.Limit, 9);
  EXPECT_EQ(back.Tags, std::vector<std::string>{});
  EXPECT_EQ(back.Sizes, s.Sizes);
  EXPECT_EQ(back.Members, s.Members);
  EXPECT_EQ(back.Colour, s.Colour);
  EXPECT_EQ(back.Nested.Label, "inner");
  ASSERT_EQ(back.Children.size(), 1u);
  EXPECT_EQ(back.Children[0]->Name, "child");
  // Compares the links themselves, not the child pointers, because reading builds a new child
  // record.
  EXPECT_EQ(back.Children[0]->Link, child->Link);
  EXPECT_EQ(back.At, s.At);
  EXPECT_EQ(back.Link, s.Link);
  EXPECT_EQ(value->Type(), data::STRUCTURE);
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
