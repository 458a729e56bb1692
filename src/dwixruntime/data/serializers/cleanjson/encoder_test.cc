/*
 * Pins the exact JSON text the encoder writes and the errors for values it cannot write.
 * Successful cases compare whole texts, so member order, escaping and number form are checked
 * together. Failure cases look at the runtime error's identifier or at the end of its
 * "errorMessage" argument.
 */
#include "dwixruntime/data/serializers/cleanjson/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {
namespace {

// A failure is recorded without ending the test, and the empty text returned then goes into the
// caller's comparison.
std::string Encoded(const DataValuePtr& v) {
  auto [text, err] = DataValueToJsonEncoder().Encode(v);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

// Entries keep their order and duplicate keys, leaving both to the encoder: keys 10, 9, 10 come
// out as "10" then "9", ordered as text, with the last value given for 10.
std::shared_ptr<ListValue> MapList(std::vector<std::pair<DataValuePtr, DataValuePtr>> entries) {
  auto list = NewListValue();
  list->MarkAsMap();
  for (auto& [k, v] : entries) list->Add(NewStructValue("map-entry", {{"key", k}, {"value", v}}));
  return list;
}

TEST(EncodeTest, PlainFormsOfEveryKind) {
  // The fields are out of order on purpose, since the output must be sorted. The unset "d" has to
  // vanish, and the single byte 0xFF becomes "/w==" in base64.
  auto s = NewStructValue("s", {{"b", NewDoubleValue(2.5e-7)},
                                {"a", NewIntegerValue(-4)},
                                {"c", NewStringValue("x>y")},
                                {"d", NewOptionalValue()},
                                {"e", NewBlobValue({0xFF})}});
  auto nested = NewListValue();
  nested->Add(NewStringValue("a<b&c"));
  // These bytes are U+2028, the line separator, which is escaped even where "<" and ">" are kept.
  nested->Add(NewOptionalValue(NewStringValue("\xe2\x80\xa8")));
  // Doubles switch to an exponent from 1e21 upward and below 1e-6, so 1e20 is written in full
  // while 0.0000001 becomes 1e-7. "<>" stays as it is only as a bare STRING at the root; inside an
  // optional or as a SECRET it is escaped. The invalid byte 0xFF in a text turns into the
  // replacement character.
  const std::pair<DataValuePtr, const char*> cases[] = {
      {s, R"({"a":-4,"b":2.5e-7,"c":"x\u003ey","e":"/w=="})"},
      {NewDoubleValue(1e20), "100000000000000000000"},
      {NewDoubleValue(123456789.125), "123456789.125"},
      {NewDoubleValue(3.0), "3"},
      {NewDoubleValue(1e21), "1e+21"},
      {NewDoubleValue(0.0000001), "1e-7"},
      {NewStringValue("<>"), R"("<>")"},
      {NewSecretValue("p<w>&"), R"("p\u003cw\u003e\u0026")"},
      {NewOptionalValue(NewStringValue("<>")), R"("\u003c\u003e")"},
      {NewStringValue("\xe2\x80\xa8"), R"("\u2028")"},
      {NewStringValue("a\xff"), R"("a\ufffd")"},
      {nested, R"(["a\u003cb\u0026c","\u2028"])"},
      {NewStructValue("map-entry", {{"key", NewStringValue("k")}, {"value", NewOptionalValue()}}),
       R"({"key":"k","value":null})"},
      {MapList(
           {{NewStringValue("b"), NewIntegerValue(1)}, {NewStringValue("a"), NewIntegerValue(2)}}),
       R"({"a":2,"b":1})"},
      {MapList({{NewIntegerValue(10), NewBooleanValue(true)},
                {NewIntegerValue(9), NewBooleanValue(false)},
                {NewIntegerValue(10), NewStringValue("later")}}),
       R"({"10":"later","9":false})"},
      {NewErrorValue("com.tuvora.dwix.std.errors.not_found",
                     {{"error_type", NewOptionalValue(NewStringValue("NOT_FOUND"))},
                      {"data", NewOptionalValue()}}),
       R"({"error_type":"NOT_FOUND"})"},
      {NewStructValue("empty"), "{}"},
      {NewListValue(), "[]"},
      {NewOptionalValue(), "null"},
      {std::make_shared<VoidValue>(), "null"},
      {NewBlobValue({'a', 'b', 'c'}), R"("YWJj")"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(Encoded(value), want);
}

TEST(EncodeTest, FailuresLeaveNoTextAndNameTheFault) {
  auto id = [](const base::Error& e) { return l10n::AsRuntimeError(e)->ID(); };
  auto message = [](const base::Error& e) {
    return l10n::AsRuntimeError(e)->Args().at("errorMessage");
  };
  const std::string marshall = "dwix.data.serializers.json.marshall.error";

  // Only integer and string keys can become member names, so a boolean key must fail.
  auto badKey = MapList({{NewBooleanValue(true), NewIntegerValue(1)}});
  auto [text, err] = DataValueToJsonEncoder().Encode(badKey);
  EXPECT_EQ(text, "");
  EXPECT_EQ(id(err), marshall);
  // Only the ending is compared, because the message starts with the name of the writer that met
  // the fault.
  EXPECT_TRUE(message(err).ends_with("invalid type of key field in map dataValue representation"));

  auto badEntry = NewListValue();
  badEntry->MarkAsMap();
  badEntry->Add(NewIntegerValue(1));
  // Here the fault lies below the root, after part of the structure has been written; that partial
  // text must not be returned, and the inner message must come through.
  auto wrapped = NewStructValue("s", {{"m", badEntry}});
  auto [text2, err2] = DataValueToJsonEncoder().Encode(wrapped);
  EXPECT_EQ(text2, "");
  EXPECT_TRUE(message(err2).ends_with("invalid map entry in ListValue"));

  // JSON has no form for infinity or NaN.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(id(DataValueToJsonEncoder().Encode(NewDoubleValue(bad)).err), marshall);
  }
  // An absent root is caught before any writing and has its own identifier; an absent list element
  // is met while writing and gives the marshalling error.
  auto absent = DataValueToJsonEncoder().Encode(nullptr).err;
  EXPECT_EQ(id(absent), "dwix.data.serializers.rest.datavalue.error");
  auto holdsAbsent = NewListValue();
  holdsAbsent->Add(nullptr);
  EXPECT_EQ(id(DataValueToJsonEncoder().Encode(holdsAbsent).err), marshall);
}

TEST(EncodeTest, ATreeThatContainsItselfFails) {
  auto list = NewListValue();
  // The list now holds a shared pointer to itself, so the recursion would never end without the
  // encoder's depth limit.
  list->Add(list);
  EXPECT_EQ(l10n::AsRuntimeError(DataValueToJsonEncoder().Encode(list).err)->ID(),
            "dwix.data.serializers.json.marshall.error");
  // Clearing the elements breaks the ownership cycle; otherwise the list would keep itself alive
  // and leak.
  list->List().clear();
}

}  // namespace
}  // namespace peldor::dwixruntime::data::serializers::cleanjson
