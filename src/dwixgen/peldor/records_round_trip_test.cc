// Every record of the API bindings travels to the wire and back unchanged, and its value fits the
// definition of its binding. The records of the package-wide types are instantiated here; each
// service instantiates RecordRoundTripTest with its own records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/reflect/deep_equal.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace msg = dwixruntime::protocol::server::rpc::msg;

// Two cases for each of the three records. The _unset case fills only the required fields, so its
// optional ones must come back absent and not as empty values.
std::vector<RecordCase> PackageRecords() {
  return {
      Case("CidMid_set",
           [] {
             CidMid r;
             r.Cid = "42";
             r.Mid = "7";
             return r;
           }()),
      Case("CidMid_unset",
           [] {
             CidMid r;
             r.Cid = "42";
             return r;
           }()),
      Case("RsrcId_set",
           [] {
             RsrcId r;
             r.Key = "host";
             r.Type_ = "HOST";
             r.IdValue = "host-12";
             // A listed value; values outside the list are covered in package_types_test.cc.
             r.Predicate = QueryPredicateEnum("ALL");
             r.Scheme = "moref";
             return r;
           }()),
      Case("RsrcId_unset",
           [] {
             RsrcId r;
             r.IdValue = "host-12";
             return r;
           }()),
      Case("UserInfo_set",
           [] {
             UserInfo r;
             // Carries nested parameters, a timestamp and an empty argument, so the trip also
             // covers values deep inside the record.
             r.Label = FullMessage("label.id");
             r.Description = FullMessage("description.id");
             return r;
           }()),
      Case("UserInfo_unset",
           [] {
             UserInfo r;
             r.Label = BareMessage("label.id");
             r.Description = BareMessage("description.id");
             return r;
           }()),
  };
}

TEST_P(RecordRoundTripTest, TravelsToTheWireAndBackUnchanged) {
  const bindings::Structure& record = *GetParam().record;
  const bindings::TypeConverter converter;
  auto [value, errors] = record.GetDataValue_();
  // The streamed text is evaluated only when the assertion fails, so errors[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];

  auto [definition, definitionErrors] = converter.ConvertToDataDefinition(record.GetType_());
  ASSERT_TRUE(definitionErrors.empty()) << bindings::Texts(definitionErrors)[0];
  // Checks the value against the definition derived from the same binding type. This is an EXPECT
  // because the steps after it do not need its result, whereas each ASSERT guards a value used
  // next.
  auto invalid = definition->Validate(value);
  EXPECT_TRUE(invalid.empty()) << bindings::Texts(invalid)[0];

  auto [text, writeErr] = msg::dispatcher(value, false);
  ASSERT_FALSE(writeErr) << writeErr.Text();
  auto [read, readErr] = msg::JsonRpcDecoder().DecodeDataValue(text);
  ASSERT_FALSE(readErr) << readErr.Text();
  // The type comes from the original record, since the case knows it only as a Structure.
  auto [native, nativeErrors] = converter.ConvertToNative(read, record.GetType_());
  ASSERT_TRUE(nativeErrors.empty()) << bindings::Texts(nativeErrors)[0];
  // Compares contents and not addresses: a nested message is held through a pointer, and the
  // record read back has its own copy.
  EXPECT_TRUE(base::reflect::DeepEqual(bindings::native::RefOf(record.NativeSelf()),
                                       bindings::native::RefOf(native)))
      << text;
}

// The case name completes the test name, as in TravelsToTheWireAndBackUnchanged/CidMid_set, so
// names must be unique within the list.
INSTANTIATE_TEST_SUITE_P(PackageTypes, RecordRoundTripTest, ::testing::ValuesIn(PackageRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
