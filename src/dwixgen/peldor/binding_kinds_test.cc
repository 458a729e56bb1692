// The binding kinds the service records may use beyond texts, integers, identifiers,
// enumerations, lists and records: each converts to its kind of value, travels over the wire and
// comes back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/gofmt/rfc3339.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixgen::peldor::kindprobes {

namespace bindings = dwixruntime::bindings;

// The struct holds one member for each binding kind under test, so a change to one kind shows up
// as one failing expectation. GetType_ returns the description built by KindsProbeBindingType, and
// the test hands that same description to the converter on the way back.
struct KindsProbe : bindings::LoggedStructureOf<KindsProbe> {
  double Ratio = 0;
  bool Enabled = false;
  bindings::DateTime At;
  std::string Token;
  // An opaque field holds a data value itself, so the struct needs no native type for what is
  // inside.
  dwixruntime::data::DataValuePtr Extra;
  // A set is kept as a map whose keys are the elements; on the wire it becomes a list of those
  // keys.
  std::map<std::string, bool> Tags;
  bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(KindsProbe, "kindprobes", PELDOR_FIELD(Ratio, ""), PELDOR_FIELD(Enabled, ""),
              PELDOR_FIELD(At, ""), PELDOR_FIELD(Token, ""), PELDOR_FIELD(Extra, ""),
              PELDOR_FIELD(Tags, ""))

bindings::BindingTypePtr KindsProbeBindingType() {
  using namespace bindings::make;
  // Each row pairs a wire name with the member it fills and the binding between them. The test
  // looks fields up by the wire name, so "ratio" finds what Ratio held.
  return bindings::NewRecordType<KindsProbe>("com.tuvora.peldor.probes.kinds",
                                             {{"ratio", "Ratio", Double()},
                                              {"enabled", "Enabled", Boolean()},
                                              {"at", "At", DateTime()},
                                              {"token", "Token", Secret()},
                                              {"extra", "Extra", Opaque()},
                                              {"tags", "Tags", Set<std::string>(String())}});
}
bindings::BindingTypePtr KindsProbe::GetType_() const { return KindsProbeBindingType(); }

}  // namespace peldor::dwixgen::peldor::kindprobes

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace data = dwixruntime::data;
namespace msg = dwixruntime::protocol::server::rpc::msg;
using kindprobes::KindsProbe;
using kindprobes::KindsProbeBindingType;

TEST(BindingKindsTest, EachKindTravelsAsItsValueAndComesBack) {
  KindsProbe probe;
  probe.Ratio = 0.25;
  probe.Enabled = true;
  // The text is chosen to show two changes: the offset of one hour turns 13:03:09 into 12:03:09
  // UTC, and the fraction .1239 has one digit more than the three that are written.
  probe.At = base::gofmt::ParseRFC3339("2026-12-16T13:03:09.1239+01:00").value;
  probe.Token = "s3cret";
  probe.Extra = data::NewIntegerValue(42);
  probe.Tags = {{"a", true}, {"b", true}};

  auto [value, errors] = probe.GetDataValue_();
  // The streamed text is evaluated only when the assertion fails, so index 0 is read only when
  // there is an error to show.
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];
  auto structure = data::ValueAs<data::StructValue>(value);
  ASSERT_NE(structure, nullptr);
  auto field = [&](std::string_view name) { return structure->Field(name).value; };
  EXPECT_EQ(field("ratio")->Type(), data::DOUBLE);
  EXPECT_EQ(field("enabled")->Type(), data::BOOLEAN);
  // Milliseconds are cut, not rounded: .1239 becomes .123, where rounding would give .124.
  EXPECT_EQ(data::ValueAs<data::StringValue>(field("at"))->Value(), "2026-12-16T12:03:09.123Z");
  EXPECT_EQ(data::ValueAs<data::SecretValue>(field("token"))->Value(), "s3cret");
  // Opaque does not convert: the field is the same value that was put into Extra.
  EXPECT_EQ(field("extra"), probe.Extra);
  EXPECT_EQ(data::ValueAs<data::ListValue>(field("tags"))->List().size(), 2u);

  auto [text, writeErr] = msg::dispatcher(value, false);
  ASSERT_FALSE(writeErr) << writeErr.Text();
  auto [read, readErr] = msg::JsonRpcDecoder().DecodeDataValue(text);
  ASSERT_FALSE(readErr) << readErr.Text();
  // The decoded text alone does not say that "at" is a time or "tags" a set; the binding type
  // passed here decides which native kind each value becomes.
  auto [native, nativeErrors] = bindings::TypeConverter().ConvertToNative(read, probe.GetType_());
  ASSERT_TRUE(nativeErrors.empty()) << bindings::Texts(nativeErrors)[0];
  const auto* back = bindings::NativeAs<KindsProbe>(native);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Ratio, 0.25);
  EXPECT_TRUE(back->Enabled);
  EXPECT_EQ(back->At.unix_seconds, probe.At.unix_seconds);
  // This is compared with a literal and not with probe.At, because the digits beyond milliseconds
  // are lost on the wire. The seconds above survive whole, since the offset changes only how the
  // moment is spelled.
  EXPECT_EQ(back->At.nanos, 123'000'000);
  EXPECT_EQ(back->Token, "s3cret");
  ASSERT_NE(back->Extra, nullptr);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(back->Extra)->Value(), 42);
  EXPECT_EQ(back->Tags, probe.Tags);
}

// A list may repeat an element while a map key cannot, so "a", "b", "a" converts without an error
// to the two keys a and b.
TEST(BindingKindsTest, ARepeatedSetElementBecomesOneKey) {
  auto tags = data::NewListValue();
  for (const char* tag : {"a", "b", "a"}) tags->Add(data::NewStringValue(tag));
  auto [native, errors] = bindings::TypeConverter().ConvertToNative(
      tags, bindings::make::Set<std::string>(bindings::make::String()));
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];
  const auto* set = bindings::NativeAs<std::map<std::string, bool>>(native);
  ASSERT_NE(set, nullptr);
  // The outer parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(*set, (std::map<std::string, bool>{{"a", true}, {"b", true}}));
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
