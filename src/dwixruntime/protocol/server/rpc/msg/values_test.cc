/*
 * Checks how dwix values pass between JSON text and the runtime's value objects, in both
 * directions. Reading goes through the JSON parser and then a JsonRpcDecoder; writing goes through
 * dispatcher, or through a JsonRpcEncoder that holds the redaction flag. A table takes many forms
 * through a read and a write back, and the separate tests cover number limits, missing values,
 * redaction, failures and nesting depth. A null pointer without an error means no value, while a
 * failed read gives an error and a null pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json/base64.h"
#include "base/json/parse.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

using data::DataValuePtr;

// The JSON form of one value as the encoder writes it nested: inside a list, brackets removed.
std::string Written(const DataValuePtr& v, bool redact = false) {
  // The list is needed because dispatcher refuses a bare scalar as a whole message. The integer 7
  // comes out as [7], and dropping the first and last character leaves 7.
  auto list = data::NewListValue();
  list->Add(v);
  auto [text, err] = dispatcher(DataValuePtr(list), redact);
  EXPECT_FALSE(err) << err.Text();
  return text.substr(1, text.size() - 2);
}

// Malformed JSON fails the test here, so the error handed back is the decoder's own. A case that
// expects a failure must therefore be well-formed JSON with wrong content.
base::Result<DataValuePtr> Read(std::string_view json) {
  auto [parsed, err] = base::json::Parse(json);
  EXPECT_FALSE(err) << err.Text();
  return JsonRpcDecoder().GetDataValue(parsed);
}

struct ValueCase {
  std::string json;
  int kind;  // the DataType read; 0 for no value
  // Set when the decoder returns an error. This differs from kind 0, where the read succeeds and
  // yields a null pointer.
  bool fails;
  std::string written;  // "" when the case does not write back
};

// Cases print as their text, so test names stay stable.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.json; }

class ValueTableTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueTableTest, ReadsAndWritesBack) {
  const ValueCase& c = GetParam();
  auto [v, err] = Read(c.json);
  if (c.fails) {
    EXPECT_TRUE(err);
    EXPECT_EQ(v, nullptr) << "no partial value";
    return;
  }
  ASSERT_FALSE(err) << err.Text();
  // No value is a successful read, so it has no type to ask for.
  if (c.kind == 0) {
    EXPECT_EQ(v, nullptr);
  } else {
    // Stops the test before the next line dereferences a null pointer.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Type().value, c.kind);
  }
  // Runs for kind 0 as well: the null pointer goes into the list and is written as null.
  EXPECT_EQ(Written(v), c.written);
}

// A fraction or an exponent makes a number a DOUBLE, so 2e3 is written as 2000.0 while -4 stays an
// INTEGER. The double for 9223372036854775808 is written with just the digits needed to identify
// it and then zeros, hence 9223372036854776000.0. A number too small becomes 0.0, unlike one too
// large, which becomes null. Members that are not tags are skipped, and an empty STRUCTURE gets
// the empty name. In the last case one bad SECRET deep inside fails the whole list.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueTableTest,
    testing::Values(
        ValueCase{"-4", data::INTEGER.value, false, "-4"},
        ValueCase{"4.0", data::DOUBLE.value, false, "4.0"},
        ValueCase{"2e3", data::DOUBLE.value, false, "2000.0"},
        ValueCase{"0.25", data::DOUBLE.value, false, "0.25"},
        ValueCase{"-0.000015", data::DOUBLE.value, false, "-0.000015"},
        ValueCase{"9223372036854775807", data::INTEGER.value, false, "9223372036854775807"},
        // An integer text beyond 64 bits is a DOUBLE; a number beyond a double's range is no
        // value, wherever it stands, and the rest of the value survives.
        ValueCase{"9223372036854775808", data::DOUBLE.value, false, "9223372036854776000.0"},
        ValueCase{"-9223372036854775808", data::INTEGER.value, false, "-9223372036854775808"},
        ValueCase{"-9223372036854775809", data::DOUBLE.value, false, "-9223372036854776000.0"},
        ValueCase{"9223372036854775808.0", data::DOUBLE.value, false, "9223372036854776000.0"},
        ValueCase{"1e-400", data::DOUBLE.value, false, "0.0"}, ValueCase{"1e400", 0, false, "null"},
        ValueCase{"[1,1e999,9223372036854775808]", data::LIST.value, false,
                  "[1,null,9223372036854776000.0]"},
        ValueCase{R"({"OPTIONAL":{"STRUCTURE":{"s":{"f":-1e400,"g":2}}}})", data::OPTIONAL.value,
                  false, R"({"OPTIONAL":{"STRUCTURE":{"s":{"f":null,"g":2}}}})"},
        ValueCase{"null", 0, false, "null"}, ValueCase{"true", data::BOOLEAN.value, false, "true"},
        ValueCase{R"("x")", data::STRING.value, false, R"("x")"},
        ValueCase{"[]", data::LIST.value, false, "[]"},
        ValueCase{"[1,null]", data::LIST.value, false, "[1,null]"},
        ValueCase{R"({"OPTIONAL":null})", data::OPTIONAL.value, false, R"({"OPTIONAL":null})"},
        ValueCase{R"({"OPTIONAL":{"OPTIONAL":null}})", data::OPTIONAL.value, false,
                  R"({"OPTIONAL":{"OPTIONAL":null}})"},
        ValueCase{R"({"ERROR":{"e.x":{"m":[]}}})", data::ERROR.value, false,
                  R"({"ERROR":{"e.x":{"m":[]}}})"},
        ValueCase{R"({"STRUCTURE":{}})", data::STRUCTURE.value, false, R"({"STRUCTURE":{"":{}}})"},
        ValueCase{R"({"note":1,"STRUCTURE":{"s":{"f":{"note":2}}}})", data::STRUCTURE.value, false,
                  R"({"STRUCTURE":{"s":{"f":null}}})"},
        ValueCase{R"({"BINARY":"AAE="})", data::BLOB.value, false, R"({"BINARY":"AAE="})"},
        ValueCase{R"({"SECRET":"pw"})", data::SECRET.value, false, R"({"SECRET":"pw"})"},
        ValueCase{R"({})", 0, false, "null"}, ValueCase{R"({"other":1})", 0, false, "null"},
        ValueCase{R"({"BINARY":"A"})", 0, true, ""}, ValueCase{R"({"SECRET":5})", 0, true, ""},
        ValueCase{R"({"STRUCTURE":[]})", 0, true, ""},
        ValueCase{R"({"ERROR":{"e":5}})", 0, true, ""},
        ValueCase{R"([1,{"STRUCTURE":{"s":{"a":1,"b":{"SECRET":[]}}}}])", 0, true, ""}));

// A request's decoder refuses a number beyond a double's range, naming where it stands; an
// integer text beyond 64 bits is still a DOUBLE there.
TEST(ValueReadTest, ARequestRefusesANumberBeyondADoubleSayingWhereItStands) {
  // The second argument is what differs from the decoder in Read, which turns such a number into
  // null and carries on.
  const JsonRpcDecoder requests(kDefaultMaxDepth, NumbersBeyondDouble::kRefused);
  auto read = [&](std::string_view json) {
    auto [parsed, err] = base::json::Parse(json);
    EXPECT_FALSE(err) << err.Text();
    return requests.GetDataValue(parsed);
  };
  // The path has one step for each member name or list index, counted from 0, and the tags are
  // steps too. In [0,[1,-2e308]] the number is item 1 of item 1, so /1/1. As in a JSON Pointer, a
  // slash inside a name is written ~1 and a tilde ~0, which turns a/b~c into a~1b~0c. A number
  // that is the whole value has the empty path.
  const struct {
    const char* json;
    numberOutOfRange want;
  } cases[] = {
      {"1e999", {"1e999", ""}},
      {"[0,[1,-2e308]]", {"-2e308", "/1/1"}},
      {R"({"OPTIONAL":{"STRUCTURE":{"a/b~c":{"f":-1e400}}}})",
       {"-1e400", "/OPTIONAL/STRUCTURE/a~1b~0c/f"}},
      {R"({"ERROR":{"e":{"m":[2e308]}}})", {"2e308", "/ERROR/e/m/0"}},
  };
  for (const auto& c : cases) {
    auto [v, err] = read(c.json);
    EXPECT_EQ(v, nullptr) << c.json;
    // The error keeps its type, so a caller can take the number and its place from fields instead
    // of parsing the message.
    const auto* n = err.As<numberOutOfRange>();
    ASSERT_NE(n, nullptr) << c.json;
    EXPECT_EQ(n->text, c.want.text) << c.json;
    EXPECT_EQ(n->path, c.want.path) << c.json;
  }
  // The empty path is worded as "the value" in the message.
  EXPECT_EQ(read("1e999").err.Text(), "number 1e999 at the value is out of the range of a DOUBLE");

  // This number is too large for 64 bits but well within a double's range, so even the refusing
  // decoder accepts it.
  auto [big, bigErr] = read(R"({"STRUCTURE":{"s":{"n":[9223372036854775808]}}})");
  ASSERT_FALSE(bigErr) << bigErr.Text();
  EXPECT_EQ(Written(big), R"({"STRUCTURE":{"s":{"n":[9223372036854776000.0]}}})");
}

// An object without any of the tags is no value wherever it stands, not an error: the layer above
// decides what a missing value means.
TEST(ValueReadTest, AnObjectWithoutATagIsNoValueAtEveryDepth) {
  // OPTINAL is not one of the tags, so the object under f is no value and the STRUCTURE inside it
  // does not count. The field g beside it is still read.
  auto [s, sErr] = Read(R"({"STRUCTURE":{"s":{"f":{"OPTINAL":{"STRUCTURE":{}}},"g":7}}})");
  ASSERT_FALSE(sErr) << sErr.Text();
  const auto& fields = data::ValueAs<data::StructValue>(s)->Fields();
  // A field without a value keeps its name and holds a null pointer; it is not dropped.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.at("f"), nullptr);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(fields.at("g"))->Value(), 7);

  // An OPTIONAL around an object without a tag reads as an unset optional, the same as one around
  // null.
  auto [list, listErr] = Read(R"([{"X":1},{"OPTIONAL":{"note":1}}])");
  ASSERT_FALSE(listErr) << listErr.Text();
  EXPECT_EQ(Written(list), R"([null,{"OPTIONAL":null}])");
}

TEST(ValueReadTest, KeepsTheParts) {
  auto [blob, err] = Read(R"({"BINARY":"AAE="})");
  ASSERT_FALSE(err);
  // The Base64 text AAE= stands for the two bytes 0 and 1.
  EXPECT_EQ(data::ValueAs<data::BlobValue>(blob)->Value(), (std::vector<uint8_t>{0, 1}));

  auto [list, listErr] = Read("[1,null]");
  ASSERT_FALSE(listErr);
  const auto& items = data::ValueAs<data::ListValue>(list)->List();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(items[0])->Value(), 1);
  // A null item keeps its place in the list, so the indexes of other items do not shift.
  EXPECT_EQ(items[1], nullptr);

  auto [opt, optErr] = Read(R"({"OPTIONAL":{"OPTIONAL":null}})");
  ASSERT_FALSE(optErr);
  auto outer = data::ValueAs<data::OptionalValue>(opt);
  // The outer optional is set although the one it holds is not; the two levels must not collapse
  // into one.
  ASSERT_TRUE(outer->IsSet());
  EXPECT_FALSE(data::ValueAs<data::OptionalValue>(outer->Value())->IsSet());

  auto [error, errorErr] = Read(R"({"ERROR":{"e.x":{"m":[]}}})");
  ASSERT_FALSE(errorErr);
  auto e = data::ValueAs<data::ErrorValue>(error);
  EXPECT_EQ(e->Name(), "e.x");
  EXPECT_TRUE(e->HasField("m"));

  auto [bad, badErr] = Read(R"({"BINARY":"A"})");
  // The Base64 decoder's message comes through unchanged, with nothing added about where the value
  // stood.
  EXPECT_EQ(badErr.Text(), base::json::DecodeBase64("A").err.Text());
}

TEST(ValueWriteTest, MembersSortedTextsEscapedNumbersFixed) {
  // The fields are set out of order on purpose: the writer sorts names by byte, so the capital B
  // comes before a and b.
  auto s = data::NewStructValue("s");
  s->SetField("b", data::NewIntegerValue(1));
  s->SetField("a", data::NewIntegerValue(2));
  s->SetField("B", data::NewIntegerValue(3));
  EXPECT_EQ(Written(s), R"({"STRUCTURE":{"s":{"B":3,"a":2,"b":1}}})");

  EXPECT_EQ(Written(data::NewStringValue("a<b>&\u2028")), R"("a\u003cb\u003e\u0026\u2028")");
  // The byte 0xff cannot occur in UTF-8, so the replacement character U+FFFD is written in its
  // place.
  EXPECT_EQ(Written(data::NewStringValue("\xff")), R"("\ufffd")");

  // A whole double keeps a .0, because 7 alone would read back as an INTEGER. Large values are
  // written out without an exponent, and negative zero keeps its sign.
  struct {
    double d;
    std::string text;
  } doubles[] = {
      {7, "7.0"},    {100, "100.0"}, {2.5, "2.5"}, {0.1, "0.1"}, {1e21, "1000000000000000000000.0"},
      {-0.0, "-0.0"}};
  for (const auto& c : doubles) EXPECT_EQ(Written(data::NewDoubleValue(c.d)), c.text) << c.d;
  EXPECT_EQ(Written(data::NewIntegerValue(7)), "7");
  // A void value is written just as a missing one is.
  EXPECT_EQ(Written(std::make_shared<data::VoidValue>()), "null");
}

TEST(ValueWriteTest, RedactionReachesEveryNestedSecret) {
  auto list = data::NewListValue();
  list->Add(data::NewOptionalValue(data::NewSecretValue("pw")));
  auto s = data::NewStructValue("s", {{"l", list}});
  // The same value is written under both settings. The second text still shows pw, so masking
  // changes only the output and leaves the stored secret as it was.
  EXPECT_EQ(dispatcher(DataValuePtr(s), true).value,
            R"({"STRUCTURE":{"s":{"l":[{"OPTIONAL":{"SECRET":"*redacted*"}}]}}})");
  EXPECT_EQ(dispatcher(DataValuePtr(s), false).value,
            R"({"STRUCTURE":{"s":{"l":[{"OPTIONAL":{"SECRET":"pw"}}]}}})");

  // The encoder takes the setting once, before Encode, where dispatcher takes it as an argument on
  // each call.
  JsonRpcEncoder encoder;
  encoder.SetRedactSecretFields(true);
  core::MethodResult result(s, nullptr);
  EXPECT_EQ(encoder.Encode(result).value,
            R"({"output":{"STRUCTURE":{"s":{"l":[{"OPTIONAL":{"SECRET":"*redacted*"}}]}}}})");

  // A redacted secret reads back as a secret holding the mask.
  auto [back, err] = Read(R"({"SECRET":"*redacted*"})");
  ASSERT_FALSE(err);
  EXPECT_EQ(data::ValueAs<data::SecretValue>(back)->Value(), "*redacted*");
}

TEST(ValueWriteTest, MissingNestedValueIsNullAndLogged) {
  // Must exist before the write below, so that the entry logged during it is captured.
  log::LogCapture captured;
  auto s = data::NewStructValue("s", {{"f", nullptr}});
  EXPECT_EQ(dispatcher(DataValuePtr(s), false).value, R"({"STRUCTURE":{"s":{"f":null}}})");
  // One null field gives exactly one log entry, and the message is still written.
  EXPECT_EQ(captured.Count(log::LogCapture::kInfo, "could not find serializer for <nil>"), 1);
}

TEST(ValueWriteTest, WholeMessagesAndTheirFailures) {
  // Only structures, lists, optionals and errors are whole messages.
  EXPECT_EQ(dispatcher(DataValuePtr(data::NewStringValue("x")), false).err.Text(),
            "Could not Serialize");
  EXPECT_EQ(dispatcher(DataValuePtr(), false).err.Text(), "Could not Serialize");

  // NaN and the infinities fail the whole message, with no partial text.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    // The bad number sits inside a structure, which is a valid whole message, so the error can
    // come only from the number.
    auto s = data::NewStructValue("s", {{"d", data::NewDoubleValue(bad)}});
    auto [text, err] = dispatcher(DataValuePtr(s), false);
    EXPECT_TRUE(err);
    EXPECT_EQ(text, "");
    // Wrapping the value in a method result must not hide the failure.
    EXPECT_TRUE(dispatcher(core::MethodResult(s, nullptr), false).err);
  }

  auto error = data::NewErrorValue("e.x", {{"m", data::NewListValue()}});
  // A result that carries an error is written under the member error, where a successful one uses
  // output.
  EXPECT_EQ(dispatcher(core::MethodResult(nullptr, error), false).value,
            R"({"error":{"ERROR":{"e.x":{"m":[]}}}})");
}

TEST(ValueNestingTest, DeepValuesFailInsteadOfExhaustingTheStack) {
  // Built in code, beyond what any parsed body can hold.
  DataValuePtr deep = data::NewIntegerValue(1);
  // Each turn puts the value so far into a new list, which ends in 3000 levels around the integer.
  for (int i = 0; i < 3000; ++i) {
    auto list = data::NewListValue();
    list->Add(deep);
    deep = list;
  }
  EXPECT_TRUE(dispatcher(deep, false).err);

  // Deeper than the default bound, and shallow enough for the larger frames of an instrumented
  // build to fit the stack once a wider bound lets the reader through.
  std::string nested = std::string(1500, '[') + std::string(1500, ']');
  base::json::ParseOptions options;
  // The parser has a depth bound of its own. Raising it lets the 1500 levels through, so the
  // failure checked below comes from the decoder.
  options.max_depth = 10000;
  auto [parsed, err] = base::json::Parse(nested, options);
  ASSERT_FALSE(err);
  EXPECT_TRUE(JsonRpcDecoder().GetDataValue(parsed).err);
  // The same parsed text now reads, because 1500 levels lie within a bound of 2000.
  EXPECT_FALSE(JsonRpcDecoder(2000).GetDataValue(parsed).err);
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
