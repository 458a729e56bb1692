/*
 * Checks how the package's records and enumeration behave at the edges: absent and empty optional
 * fields, missing required ones, and enumeration values outside the list. Read decodes a JSON text
 * to a data value and converts that to a record, and Written takes the opposite path back to text.
 * Most tests go through one or both, so they see the codec and the binding together. The
 * conversion failure and enumeration tests work on the C++ types directly.
 */
#include "dwixgen/peldor/package_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
using dwixruntime::log::LogCapture;
using ::testing::Contains;

// A record read from its wire form (a STRUCTURE in the codec's text) with its binding type.
template <class Record>
bindings::Converted<Record> Read(std::string_view json) {
  auto [value, err] =
      dwixruntime::protocol::server::rpc::msg::JsonRpcDecoder().DecodeDataValue(json);
  // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_FALSE(err) << err.Text();
  auto [native, errors] = bindings::TypeConverter().ConvertToNative(value, Record().GetType_());
  const Record* record = bindings::NativeAs<Record>(native);
  // A failed conversion gives a default record beside its errors, so a test has to look at the
  // errors before it relies on the value.
  return {record != nullptr ? *record : Record(), errors};
}

// The record's wire form.
std::string Written(const bindings::Structure& record) {
  auto [value, errors] = record.GetDataValue_();
  EXPECT_TRUE(errors.empty());
  auto [text, err] = dwixruntime::protocol::server::rpc::msg::dispatcher(value, false);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

TEST(RsrcIdTest, OnlyTheIdValueIsRequired) {
  auto [id, errors] =
      Read<RsrcId>(R"({"STRUCTURE":{"com.tuvora.peldor.rsrc_id":{"id_value":"host-7"}}})");
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];
  EXPECT_EQ(id.IdValue, "host-7");
  EXPECT_EQ(id.Key, std::nullopt);
  EXPECT_EQ(id.Type_, std::nullopt);
  EXPECT_EQ(id.Predicate, std::nullopt);
  EXPECT_EQ(id.Scheme, std::nullopt);

  // Here only the optional "type" is given, and the error names both the field and the structure.
  auto missing = Read<RsrcId>(R"({"STRUCTURE":{"com.tuvora.peldor.rsrc_id":{"type":"HOST"}}})");
  EXPECT_THAT(bindings::Texts(missing.errors),
              Contains("Field 'id_value' missing from structure 'com.tuvora.peldor.rsrc_id'"));
}

TEST(RsrcIdTest, APredicateOutsideTheListPassesBothWays) {
  auto [id, errors] = Read<RsrcId>(
      R"({"STRUCTURE":{"com.tuvora.peldor.rsrc_id":{"id_value":"h","predicate":"ANY"}}})");
  ASSERT_TRUE(errors.empty());
  ASSERT_TRUE(id.Predicate.has_value());
  // "ANY" is not a member of the enumeration, as the last test shows, yet the binding carries it
  // unchanged in both directions.
  EXPECT_EQ(id.Predicate->value, "ANY");
  EXPECT_NE(Written(id).find(R"("predicate":{"OPTIONAL":"ANY"})"), std::string::npos)
      << Written(id);
}

TEST(CidMidTest, AnEmptyMidIsSetAndAMissingOneIsNull) {
  auto empty = Read<CidMid>(R"({"STRUCTURE":{"com.tuvora.peldor.cid_mid":{"cid":"7","mid":""}}})");
  ASSERT_TRUE(empty.errors.empty());
  EXPECT_EQ(empty.value.Mid, std::optional<std::string>(""));
  // The empty text is written as "" and the absent one below as null, so the difference survives
  // the way back to the wire.
  EXPECT_NE(Written(empty.value).find(R"("mid":{"OPTIONAL":""})"), std::string::npos);

  auto absent = Read<CidMid>(R"({"STRUCTURE":{"com.tuvora.peldor.cid_mid":{"cid":"7"}}})");
  ASSERT_TRUE(absent.errors.empty());
  EXPECT_EQ(absent.value.Cid, "7");
  EXPECT_EQ(absent.value.Mid, std::nullopt);
  EXPECT_NE(Written(absent.value).find(R"("mid":{"OPTIONAL":null})"), std::string::npos);
}

TEST(UserInfoTest, BothMessagesAreRequired) {
  // The label is complete, which leaves the description as the only missing field.
  auto [info, errors] = Read<UserInfo>(R"({"STRUCTURE":{"com.tuvora.peldor.user_info":{
      "label":{"STRUCTURE":{"com.tuvora.dwix.std.localizable_message":
          {"id":"l","default_message":"Label","args":[]}}}}}})");
  EXPECT_THAT(bindings::Texts(errors),
              Contains("Field 'description' missing from structure 'com.tuvora.peldor.user_info'"));
}

TEST(UserInfoTest, AFailedConversionIsLoggedOnceAndReturned) {
  UserInfo info;
  // Gives the label its list, so that the failure comes from the description.
  info.Label.Args = std::vector<std::string>{};
  // Description.Args left absent: a message must carry its argument list.
  LogCapture captured;
  auto [value, errors] = info.GetDataValue_();
  EXPECT_EQ(value, nullptr);
  ASSERT_FALSE(errors.empty());
  std::vector<std::string> logged;
  for (const std::string& text : captured.Texts(LogCapture::kError)) {
    // Keeps only the lines of this conversion, so other errors logged meanwhile do not disturb the
    // count.
    if (text.starts_with("Error in ConvertToDwix for ")) logged.push_back(text);
  }
  // The failure arises in a nested message, but a single line is logged, and it names the outer
  // record.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("Error in ConvertToDwix for UserInfo._GetDataValue method - "))
      << logged[0];
}

TEST(QueryPredicateEnumTest, MembershipIsExactlyTheTwoValues) {
  for (std::string_view text : {"EQUAL", "ALL"}) {
    EXPECT_TRUE(QueryPredicateEnum::QueryPredicateEnum_(text)) << text;
  }
  // Covers another case, an empty text, an unlisted word and a trailing space: the match is exact.
  for (std::string_view text : {"equal", "", "ANY", "ALL "}) {
    EXPECT_FALSE(QueryPredicateEnum::QueryPredicateEnum_(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
