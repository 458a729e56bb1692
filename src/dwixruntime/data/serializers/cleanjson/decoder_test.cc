/*
 * Checks which data values JSON texts decode to, which inputs are refused, and how a method result
 * is read from its "output" and "error" members. Most inputs pass through the Json helper, which
 * expects them to parse, so a failure seen afterwards comes from the decoder. The deep tree for
 * the decoder's own limit is built in code instead.
 */
#include "dwixruntime/data/serializers/cleanjson/decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {
namespace {

base::json::Value Json(std::string_view text) {
  auto [v, err] = base::json::Parse(text);
  EXPECT_FALSE(err) << err.Text();
  return v;
}

TEST(DecodeTest, KindsFromDecodedJson) {
  JsonToDataValueDecoder d;
  auto [v, err] = d.Decode(
      Json(R"({"n":[1,2.5,-7e2,18446744073709551615,-0,1.0],"s":"t","b":false,"z":null})"));
  ASSERT_FALSE(err);
  auto s = ValueAs<StructValue>(v);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Name(), "");
  const auto& n = s->List("n").value->List();
  ASSERT_EQ(n.size(), 6u);
  EXPECT_EQ(ValueAs<IntegerValue>(n[0])->Value(), 1);
  EXPECT_EQ(ValueAs<DoubleValue>(n[1])->Value(), 2.5);
  EXPECT_EQ(ValueAs<DoubleValue>(n[2])->Value(), -700);
  // This is 2^64 - 1, too large for a signed 64-bit integer, so it arrives as a DOUBLE; the
  // literal here rounds to the same double.
  EXPECT_EQ(ValueAs<DoubleValue>(n[3])->Value(), 18446744073709551615.0);
  // Without a fraction or exponent, -0 takes the integer path and loses its sign.
  EXPECT_EQ(ValueAs<IntegerValue>(n[4])->Value(), 0);
  EXPECT_EQ(ValueAs<DoubleValue>(n[5])->Value(), 1.0);
  EXPECT_EQ(s->String("s").value, "t");
  EXPECT_FALSE(ValueAs<BooleanValue>(s->Field("b").value)->Value());
  EXPECT_FALSE(s->Optional("z").value->IsSet());
  // Encoding again does not restore the input: the unset "z" is left out, 1.0 becomes 1, and the
  // large double gets its shortest digits padded with zeros.
  EXPECT_EQ(DataValueToJsonEncoder().Encode(v).value,
            R"({"b":false,"n":[1,2.5,-700,18446744073709552000,0,1],"s":"t"})");
}

TEST(DecodeTest, NumbersBeyondFloatsAndDeepNestingFail) {
  JsonToDataValueDecoder d;
  // The list shows that an element's error ends the whole decode with its text unchanged.
  for (const char* big : {"-2e308", "1e400", "[1, 1e400]"}) {
    auto [v, err] = d.Decode(Json(big));
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(err.Text(), "json.Number neither Int64 nor Float64") << big;
  }
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  base::json::ParseOptions outside;
  outside.max_depth = 1000;
  EXPECT_TRUE(base::json::Parse(deep, outside).err);

  base::json::Value built = base::json::Value::Array();
  // The loop yields 5001 nested arrays without the parser, so only the decoder's depth check can
  // stop the descent.
  for (int i = 0; i < 5000; ++i) built = base::json::Value::Array({std::move(built)});
  EXPECT_TRUE(d.Decode(built).err);
}

TEST(DeserializeMethodResultTest, OutputFirstThenError) {
  JsonToDataValueDecoder d;
  auto [both, err] = d.DeserializeMethodResult(Json(R"({"output":{"a":1},"error":{}})"));
  ASSERT_FALSE(err);
  EXPECT_TRUE(both.IsSuccess());
  // With both members present, "output" decides and "error" is ignored.
  EXPECT_EQ(ValueAs<StructValue>(both.Output())->FieldNames(), std::vector<std::string>{"a"});
  auto [nullOutput, err2] = d.DeserializeMethodResult(Json(R"({"output":null})"));
  ASSERT_FALSE(err2);
  // A null output still counts as output and succeeds, unlike a missing one.
  EXPECT_FALSE(ValueAs<OptionalValue>(nullOutput.Output())->IsSet());
  EXPECT_TRUE(d.DeserializeMethodResult(Json(R"({"error":{"x":1}})")).err);
  EXPECT_EQ(d.DeserializeMethodResult(Json(R"({"other":1})")).err.Text(),
            "error de-serializing method result");
  // A decoding failure inside "output" keeps its own text instead of the general message above.
  EXPECT_EQ(d.DeserializeMethodResult(Json(R"({"output":1e400})")).err.Text(),
            "json.Number neither Int64 nor Float64");
}

}  // namespace
}  // namespace peldor::dwixruntime::data::serializers::cleanjson
