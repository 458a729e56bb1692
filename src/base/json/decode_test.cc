/*
 * Feeds JSON text to Unmarshal and checks the records it fills or the exact error text it returns.
 * PELDOR_RECORD ties the record fields to JSON keys, and Unmarshal reaches them through those
 * descriptors. Some tests decode into a record that already holds data, since what stays and what
 * is cleared is part of the contract. Marshal turns results back into text where that is easier to
 * compare.
 */
#include "base/json/decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json/encode.h"
#include "base/json/raw_message.h"

namespace dectest {

namespace reflect = peldor::base::reflect;

// Number fields of different widths, so that one value can fit one field and overflow another: 300
// is fine for X but not for Small, and 1e39 is fine for F but not for F32.
struct Point {
  std::int64_t X = 0;
  std::int8_t Small = 0;
  double F = 0;
  float F32 = 0;
};
PELDOR_RECORD(Point, "types", PELDOR_FIELD(X, R"(json:"x")"),
              PELDOR_FIELD(Small, R"(json:"small")"), PELDOR_FIELD(F, R"(json:"f")"),
              PELDOR_FIELD(F32, R"(json:"f32")"))

struct Doc {
  std::string ServerName;
  // The optional gives the list a nil state apart from empty; Plain below has none, so null can do
  // no more than empty it.
  std::optional<std::vector<std::string>> Tags;
  std::vector<std::int32_t> Plain;
  std::optional<Point> Where;
  std::map<std::string, std::uint16_t> Ports;
  std::vector<std::uint8_t> Blob;
  std::int64_t Count = 0;
  peldor::base::json::RawMessage Extra;
  reflect::Any Free;
  std::string Exact;
  std::string Lower;
  std::string hidden;
};
PELDOR_RECORD(Doc, "types", PELDOR_FIELD(ServerName, R"(json:"serverName")"),
              PELDOR_FIELD(Tags, R"(json:"tags")"), PELDOR_FIELD(Plain, R"(json:"plain")"),
              PELDOR_FIELD(Where, R"(json:"where")"), PELDOR_FIELD(Ports, R"(json:"ports")"),
              PELDOR_FIELD(Blob, R"(json:"blob")"), PELDOR_FIELD(Count, R"(json:"count,string")"),
              PELDOR_FIELD(Extra, R"(json:"extra")"), PELDOR_FIELD(Free, R"(json:"free")"),
              PELDOR_FIELD(Exact, R"(json:"Key")"), PELDOR_FIELD(Lower, R"(json:"key")"),
              PELDOR_FIELD(hidden, R"(json:"hidden")"))

struct Meta {
  std::string Owner;
};
PELDOR_RECORD(Meta, "types", PELDOR_FIELD(Owner, R"(json:"owner")"))

struct WithEmbedded {
  // Embedded, so the "owner" key is looked for at the level of WithEmbedded itself and not inside
  // an object of its own.
  std::shared_ptr<Meta> Meta_;
  std::string Name;
};
PELDOR_RECORD(WithEmbedded, "types", PELDOR_EMBED(Meta_, ""), PELDOR_FIELD(Name, R"(json:"name")"))

struct Wrapper {
  Point Pt;
};
PELDOR_RECORD(Wrapper, "types", PELDOR_FIELD(Pt, R"(json:"pt")"))

}  // namespace dectest

namespace peldor::base::json {
namespace {

using namespace dectest;

TEST(Unmarshal, FillsRecordsByGoRules) {
  Doc d;
  d.Plain = {9};
  // SERVERNAME and F differ in case from the tags serverName and f. "key" and "Key" would each
  // match the other's field ignoring case, so both must find their exact one.
  Error err = Unmarshal(R"({"SERVERNAME":"a","tags":[],"plain":null,"where":{"x":5,"F":1.5},)"
                        R"("ports":{"http":80},"blob":"YWJj","count":"12","unknown":{"deep":[1]},)"
                        R"("extra":{ "k" : [1, 2] },"free":{"n":1,"l":[true,"s",null]},)"
                        R"("key":"lower","Key":"upper","hidden":"x"})",
                        d);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(d.ServerName, "a");     // a key in other case still fills the field
  ASSERT_TRUE(d.Tags.has_value());  // [] gives a present, empty list
  EXPECT_TRUE(d.Tags->empty());
  EXPECT_TRUE(d.Plain.empty());  // null empties a list that cannot be nil
  ASSERT_TRUE(d.Where.has_value());
  EXPECT_EQ(d.Where->X, 5);
  EXPECT_EQ(d.Where->F, 1.5);
  EXPECT_EQ(d.Ports.at("http"), 80);
  EXPECT_EQ(d.Blob, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(d.Count, 12);
  EXPECT_EQ(d.Extra.value, R"({"k":[1,2]})");
  EXPECT_EQ(d.Lower, "lower");  // the exact key wins over a case-insensitive one
  EXPECT_EQ(d.Exact, "upper");
  EXPECT_EQ(d.hidden, "");  // a field that is not public is never filled
  // Writing the generic value back checks its whole shape at once. Map keys come out sorted, so
  // "l" precedes "n" although the input has them the other way round.
  auto [free, eerr] = Marshal(d.Free);
  EXPECT_EQ(free, R"({"l":[true,"s",null],"n":1})");

  EXPECT_FALSE(Unmarshal(R"({"ports":{"ssh":22}})", d));
  EXPECT_EQ(d.Ports.size(), 2u);  // entries already there stay, as in Go

  EXPECT_FALSE(Unmarshal(R"({"tags":null,"where":null})", d));
  EXPECT_FALSE(d.Tags.has_value());  // null gives an absent list
  EXPECT_FALSE(d.Where.has_value());
}

TEST(Unmarshal, NilEmbeddedPointerIsAllocated) {
  WithEmbedded w;
  ASSERT_FALSE(Unmarshal(R"({"owner":"ops","name":"n"})", w));
  ASSERT_TRUE(w.Meta_);
  EXPECT_EQ(w.Meta_->Owner, "ops");
}

struct ErrorCase {
  std::string in;
  std::string want;
};

// The message names the innermost record, then the path of keys from the outermost value: through
// a Wrapper that gives Point.pt.x. A mismatch at the very top has no field to name and reads "Go
// value of type" instead.
TEST(Unmarshal, TypeMismatchesNameTheField) {
  const ErrorCase cases[] = {
      {R"({"x":"1"})", "json: cannot unmarshal string into Go struct field Point.x of type int64"},
      {R"({"small":300})",
       "json: cannot unmarshal number 300 into Go struct field Point.small of type int8"},
      {R"({"x":1.5})",
       "json: cannot unmarshal number 1.5 into Go struct field Point.x of type int64"},
      {R"({"f":1e400})",
       "json: cannot unmarshal number 1e400 into Go struct field Point.f of type float64"},
      {R"({"f32":1e39})",
       "json: cannot unmarshal number 1e39 into Go struct field Point.f32 of type float32"},
      {R"({"x":[1]})", "json: cannot unmarshal array into Go struct field Point.x of type int64"},
      {R"({"x":{}})", "json: cannot unmarshal object into Go struct field Point.x of type int64"},
      {R"({"x":true})", "json: cannot unmarshal bool into Go struct field Point.x of type int64"},
      {R"([1])", "json: cannot unmarshal array into Go value of type types.Point"},
  };
  for (const auto& c : cases) {
    Point p;
    Error err = Unmarshal(c.in, p);
    ASSERT_TRUE(err) << c.in;
    EXPECT_EQ(err.Text(), c.want);
  }
  Wrapper w;
  Error err = Unmarshal(R"({"pt":{"x":"s"}})", w);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(),
            "json: cannot unmarshal string into Go struct field Point.pt.x of type int64");
}

TEST(Unmarshal, KeepsDecodingAfterATypeError) {
  Point p;
  Error err = Unmarshal(R"({"x":"bad","f":2.5,"small":-3})", p);
  EXPECT_TRUE(err);
  EXPECT_EQ(p.F, 2.5);
  EXPECT_EQ(p.Small, -3);
}

TEST(Unmarshal, NumbersAtTheEdges) {
  Point p;
  // A number too small for a double becomes 0 with no error, while 1e400 is refused as too large.
  // The int64 range is lopsided: -9223372036854775808 fits, the same digits without the sign do
  // not.
  ASSERT_FALSE(Unmarshal(R"({"f":1e-400,"x":-9223372036854775808})", p));
  EXPECT_EQ(p.F, 0.0);
  EXPECT_EQ(p.X, INT64_MIN);
  EXPECT_TRUE(Unmarshal(R"({"x":9223372036854775808})", p));
}

TEST(Unmarshal, DuplicateKeyKeepsTheLast) {
  Point p;
  ASSERT_FALSE(Unmarshal(R"({"x":1,"x":2})", p));
  EXPECT_EQ(p.X, 2);
}

TEST(Unmarshal, BadInputFailsCleanly) {
  Point p;
  EXPECT_TRUE(Unmarshal(std::string(100000, '['), p));
  EXPECT_TRUE(Unmarshal(R"({"x":1} {"x":2})", p));
  // With first_value set, text after the first value is tolerated; the same input is refused just
  // above under the default options.
  ParseOptions first;
  first.first_value = true;
  EXPECT_FALSE(Unmarshal(R"({"x":1} {"x":2})", p, first));
  EXPECT_EQ(p.X, 1);
  Doc d;
  Error err = Unmarshal(R"({"blob":"!!"})", d);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "illegal base64 data at input byte 0");
  err = Unmarshal(R"({"count":12})", d);
  ASSERT_TRUE(err);
  EXPECT_EQ(
      err.Text(),
      "json: invalid use of ,string struct tag, trying to unmarshal unquoted value into int64");
}

TEST(Unmarshal, GenericContentNestedTooDeepFailsCleanly) {
  std::string ok = std::string(1000, '[') + std::string(1000, ']');
  reflect::Any any;
  ASSERT_FALSE(Unmarshal(ok, any));
  auto [text, err] = Marshal(any);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text, ok);

  // 9999 levels pass the parser, which accepts 10000, so the error here comes from the decoding
  // walk's own limit of 1000.
  std::string deep = std::string(9999, '[') + std::string(9999, ']');
  reflect::Any too_deep;
  Error derr = Unmarshal(deep, too_deep);
  ASSERT_TRUE(derr);
  EXPECT_EQ(derr.Text(), "json: exceeded max depth");
}

TEST(Unmarshal, RoundTripsWhatMarshalWrites) {
  Doc d;
  // Values that are easy to lose on the way: < and U+2028 get escaped, and 65535 is the largest
  // uint16.
  d.ServerName = "h<1>";
  d.Tags = std::vector<std::string>{"a", "\u2028"};
  d.Where = Point{-4, 2, 0.25, 0.1f};
  d.Ports = {{"a", 1}, {"b", 65535}};
  d.Blob = {0, 255, 7};
  d.Count = -5;
  d.Extra = RawMessage("[1,\"x\"]");
  auto [text, err] = Marshal(d);
  ASSERT_FALSE(err);
  Doc back;
  ASSERT_FALSE(Unmarshal(text, back));
  // Comparing the two texts avoids the need for an equality operator on Doc.
  auto [again, err2] = Marshal(back);
  EXPECT_EQ(again, text);
}

}  // namespace
}  // namespace peldor::base::json
