/*
 * Encodes records, numbers and raw values with Marshal and compares the result byte for byte with
 * the JSON expected, or checks the error text. The record types in enctest get their JSON names
 * and options from the tags given to PELDOR_RECORD, and each type brings together the cases of one
 * theme, such as omitted, quoted or promoted fields. Enc is the shortcut for values that must
 * encode; the error tests call Marshal directly.
 */
#include "base/json/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json/raw_message.h"

namespace enctest {

namespace reflect = peldor::base::reflect;

struct Color : reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(Color, "types")

struct Inner {
  std::int32_t Level = 0;
  std::string Note;
};
PELDOR_RECORD(Inner, "types", PELDOR_FIELD(Level, R"(json:"level")"),
              PELDOR_FIELD(Note, R"(json:"note,omitempty")"))

struct Outer {
  std::string Name;
  Inner Nested;
  std::optional<Inner> Opt;
  std::optional<std::vector<std::string>> List;
  std::map<std::string, double> Scores;
  Color Shade;
  // Its "-" tag keeps it out of the output even when set, whereas Untagged, with an empty tag, is
  // written under its member name.
  std::int64_t Skipped = 0;
  std::string Untagged;
};
PELDOR_RECORD(Outer, "types", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Nested, R"(json:"nested")"), PELDOR_FIELD(Opt, R"(json:"opt")"),
              PELDOR_FIELD(List, R"(json:"list")"), PELDOR_FIELD(Scores, R"(json:"scores")"),
              PELDOR_FIELD(Shade, R"(json:"shade")"), PELDOR_FIELD(Skipped, R"(json:"-")"),
              PELDOR_FIELD(Untagged, ""))

struct Omit {
  std::string S;
  reflect::Int I = 0;
  bool B = false;
  double F = 0;
  std::vector<std::string> L;
  std::map<std::string, reflect::Int> M;
  std::optional<std::int32_t> P;
  reflect::Any A;
};
PELDOR_RECORD(Omit, "types", PELDOR_FIELD(S, R"(json:"s,omitempty")"),
              PELDOR_FIELD(I, R"(json:"i,omitempty")"), PELDOR_FIELD(B, R"(json:"b,omitempty")"),
              PELDOR_FIELD(F, R"(json:"f,omitempty")"), PELDOR_FIELD(L, R"(json:"l,omitempty")"),
              PELDOR_FIELD(M, R"(json:"m,omitempty")"), PELDOR_FIELD(P, R"(json:"p,omitempty")"),
              PELDOR_FIELD(A, R"(json:"a,omitempty")"))

struct Quoted {
  std::int64_t N = 0;
  bool B = false;
  std::string S;
};
PELDOR_RECORD(Quoted, "types", PELDOR_FIELD(N, R"(json:"n,string")"),
              PELDOR_FIELD(B, R"(json:"b,string")"), PELDOR_FIELD(S, R"(json:"s,string")"))

struct Base {
  std::string Id;
  std::string Shadowed;
};
PELDOR_RECORD(Base, "types", PELDOR_FIELD(Id, R"(json:"id")"), PELDOR_FIELD(Shadowed, ""))

struct Derived {
  // Base has a field of the same name one level further in; the output must carry this outer one
  // and not repeat the key.
  std::string Shadowed;
  Base Base_;
  std::shared_ptr<Inner> InnerPtr;
};
PELDOR_RECORD(Derived, "types", PELDOR_FIELD(Shadowed, ""), PELDOR_EMBED(Base_, ""),
              PELDOR_EMBED(InnerPtr, ""))

struct Holder {
  peldor::base::json::RawMessage Raw;
  std::vector<std::uint8_t> Bytes;
  // Can be nil and then gives null, while the plain vector above can only be empty and gives "".
  std::optional<std::vector<std::uint8_t>> NilBytes;
  std::map<std::int32_t, std::string> ByNumber;
  float F32 = 0;
  peldor::base::Time When;
};
PELDOR_RECORD(Holder, "types", PELDOR_FIELD(Raw, R"(json:"raw")"),
              PELDOR_FIELD(Bytes, R"(json:"bytes")"), PELDOR_FIELD(NilBytes, R"(json:"nil")"),
              PELDOR_FIELD(ByNumber, R"(json:"by")"), PELDOR_FIELD(F32, R"(json:"f")"),
              PELDOR_FIELD(When, R"(json:"when")"))

struct Chain {
  std::shared_ptr<Chain> Next;
};
PELDOR_RECORD(Chain, "types", PELDOR_FIELD(Next, R"(json:"next")"))

}  // namespace enctest

namespace peldor::base::json {
namespace {

using namespace enctest;

template <class T>
std::string Enc(const T& v) {
  auto [out, err] = Marshal(v);
  // A failed expectation does not stop the test, so Enc still returns, with an empty string that
  // then fails the caller's comparison as well.
  EXPECT_FALSE(err) << err.Text();
  return out;
}

TEST(Marshal, TaggedRecordExactBytes) {
  Outer o;
  o.Name = "<a&b>";
  o.Nested = {7, ""};
  o.Opt = Inner{1, "x\u2028"};
  o.List = std::vector<std::string>{"a", "\b"};
  o.Scores = {{"z", 0.1}, {"a", 3.0}};
  // An enum is written by its text, and a text outside the known set must pass through unchanged.
  o.Shade = Color("not-a-known-color");
  o.Skipped = 9;
  o.Untagged = "\xff";
  EXPECT_EQ(
      Enc(o),
      R"({"name":"\u003ca\u0026b\u003e","nested":{"level":7},"opt":{"level":1,"note":"x\u2028"},)"
      R"("list":["a","\u0008"],"scores":{"a":3,"z":0.1},"shade":"not-a-known-color",)"
      R"("Untagged":"\ufffd"})");

  Outer empty;
  // A present but empty list gives [], and after the reset below the same field gives null.
  empty.List = std::vector<std::string>{};
  EXPECT_EQ(Enc(empty),
            R"({"name":"","nested":{"level":0},"opt":null,"list":[],"scores":{},"shade":"",)"
            R"("Untagged":""})");
  empty.List.reset();
  EXPECT_NE(Enc(empty).find(R"("list":null)"), std::string::npos);
}

struct EncodeFloatCase {
  double v;
  std::string want;
};

TEST(Marshal, FloatsInGoForm) {
  // The switch to exponent form lies between 1e20, written out in full, and 1e21. Small exponents
  // are not padded, so 1e-7 stays 1e-7, and negative zero keeps its sign.
  const EncodeFloatCase cases[] = {
      {3.0, "3"},      {0.1, "0.1"},           {1e20, "100000000000000000000"},
      {1e21, "1e+21"}, {1e-7, "1e-7"},         {123456789.0, "123456789"},
      {-0.0, "-0"},    {2.5e-300, "2.5e-300"},
  };
  for (const auto& c : cases) EXPECT_EQ(Enc(c.v), c.want) << c.v;
  // Passed as a float on purpose: the digits must be the shortest for 32 bits, not those of the
  // widened double.
  EXPECT_EQ(Enc(0.1f), "0.1");
  EXPECT_EQ(Enc(16777216.0f), "16777216");
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    auto [out, err] = Marshal(bad);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text().rfind("json: unsupported value: ", 0), 0u);
  }
  EXPECT_EQ(Marshal(std::nan("")).err.Text(), "json: unsupported value: NaN");
}

TEST(Marshal, OmitEmptyDropsZeroValues) {
  Omit o;
  EXPECT_EQ(Enc(o), "{}");
  // Zero values inside something non-empty do not make it empty: a map with one entry of 0, a list
  // with one empty string and an optional holding 0 are all written.
  o.M["k"] = 0;
  o.L = {""};
  o.P = 0;
  o.I = -1;
  EXPECT_EQ(Enc(o), R"({"i":-1,"l":[""],"m":{"k":0},"p":0})");
}

TEST(Marshal, StringOptionQuotes) {
  Quoted q{42, true, "x"};
  EXPECT_EQ(Enc(q), R"({"n":"42","b":"true","s":"\"x\""})");
}

TEST(Marshal, PromotedFieldsAndShadowing) {
  Derived d;
  d.Shadowed = "outer";
  d.Base_.Id = "b1";
  d.Base_.Shadowed = "inner";
  EXPECT_EQ(Enc(d), R"({"Shadowed":"outer","id":"b1"})");  // nil embedded pointer: skipped
  d.InnerPtr = std::make_shared<Inner>(Inner{3, "n"});
  EXPECT_EQ(Enc(d), R"({"Shadowed":"outer","id":"b1","level":3,"note":"n"})");
}

TEST(Marshal, BytesRawMapsAndTime) {
  Holder h;
  // The white space goes and < is escaped inside the string, but 2.50 keeps its last zero because
  // raw numbers are not rewritten.
  h.Raw = RawMessage(R"({ "a" : "<" ,"b":[1, 2.50]})");
  h.Bytes = {'a', 'b', 'c'};
  // Keys are ordered by their text, so "10" comes before "9".
  h.ByNumber = {{10, "ten"}, {9, "nine"}, {-1, "m"}};
  h.F32 = 0.1f;
  h.When = Time(std::chrono::seconds(1714559696)) + std::chrono::milliseconds(500);
  EXPECT_EQ(Enc(h),
            R"({"raw":{"a":"\u003c","b":[1,2.50]},"bytes":"YWJj","nil":null,)"
            R"("by":{"-1":"m","10":"ten","9":"nine"},"f":0.1,"when":"2024-05-01T10:34:56.5Z"})");
  h.NilBytes = std::vector<std::uint8_t>{};
  h.Raw = RawMessage();
  std::string out = Enc(h);
  EXPECT_NE(out.find(R"("raw":null)"), std::string::npos);
  EXPECT_NE(out.find(R"("nil":"")"), std::string::npos);

  // Broken raw text must fail the whole record, with the parser's message behind the prefix
  // checked below.
  h.Raw = RawMessage("{bad");
  auto [bad, err] = Marshal(h);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("json: error calling MarshalJSON for type json.RawMessage: ", 0), 0u);
}

TEST(Marshal, PointerCycleIsAnErrorNotACrash) {
  auto a = std::make_shared<enctest::Chain>();
  a->Next = a;
  // Each lap adds one record to the nesting count and the pointer itself adds none, so the walk
  // ends once 1000 records are open.
  auto [out, err] = Marshal(*a);
  // Done ahead of the checks because a failing ASSERT_TRUE leaves the test at once.
  a->Next.reset();  // break the cycle so the test does not leak
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "json: unsupported value: encountered a cycle via types.Chain");
}

TEST(Marshal, HtmlEscapingCanBeLeftOff) {
  std::string s = "<a&b>";
  auto [out, err] = Marshal(s, {.escape_html = false});
  EXPECT_EQ(out, R"("<a&b>")");
}

}  // namespace
}  // namespace peldor::base::json
