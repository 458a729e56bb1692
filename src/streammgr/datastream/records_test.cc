// The data-stream records travel to the wire and back unchanged and read as a client reads them.
#include "streammgr/datastream/records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::streammgr::datastream {
namespace {

namespace bindings = dwixruntime::bindings;
namespace data = dwixruntime::data;
namespace msg = dwixruntime::protocol::server::rpc::msg;

// A failed encoding is reported but doesn't stop the caller, which then goes on with the text the
// encoder returned.
std::string WireText(const data::DataValuePtr& value) {
  auto [text, err] = msg::dispatcher(value, false);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

// Sets the four optional fields beside the required IdValue, so a field lost on the way would show
// in the wire text.
RsrcId FullRsrcId() {
  RsrcId r;
  r.Key = "@self";
  r.Type_ = "NAXT";
  r.IdValue = "naxt-1";
  r.Predicate = QueryPredicateEnum("ALL");
  r.Scheme = "";
  return r;
}

// The payload is JSON text held as a string value, not a parsed object.
DataStreamResult FullResult() {
  DataStreamResult r;
  r.Provider.Provider = FullRsrcId();
  r.Provider.Appliance = FullRsrcId();
  r.Data = data::NewStringValue(R"({"a":1})");
  return r;
}

// Leaves the optional fields unset and fills what a result needs: an IdValue and some data.
DataStreamResult BareResult() {
  DataStreamResult r;
  r.Provider.Provider.IdValue = "naxt-1";
  // A structure as payload, where FullResult has a string, so the round trip covers both kinds of
  // data.
  r.Data = std::make_shared<data::StructValue>(
      "", data::FieldMap{{"samples", data::NewIntegerValue(20)}});
  return r;
}

// Holds a record through its base class, so that one test body can serve three record types by
// virtual calls.
struct RecordCase {
  std::string name;
  std::shared_ptr<const bindings::Structure> record;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// The shared pointer is made for the concrete record type before it turns into a base pointer, so
// GetType_ and GetDataValue_ still reach that type's overrides.
template <class Record>
RecordCase Case(std::string name, Record record) {
  return {std::move(name), std::make_shared<const Record>(std::move(record))};
}

class DataStreamRecordTest : public ::testing::TestWithParam<RecordCase> {};

// The path is record, value, wire text, value, native record, value, wire text. Comparing the two
// texts at the ends needs no equality operator on the records.
TEST_P(DataStreamRecordTest, TravelsToTheWireAndBackUnchanged) {
  const bindings::Structure& record = *GetParam().record;
  const bindings::TypeConverter converter;
  auto [value, errors] = record.GetDataValue_();
  // The index into the texts is evaluated just when the assertion fails, thus when there is a
  // first error to show.
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];

  // Validates the value against the definition derived from the record's own binding type, so a
  // mismatch between the two shows here and not as a later decoding error.
  auto [definition, definitionErrors] = converter.ConvertToDataDefinition(record.GetType_());
  ASSERT_TRUE(definitionErrors.empty()) << bindings::Texts(definitionErrors)[0];
  auto invalid = definition->Validate(value);
  EXPECT_TRUE(invalid.empty()) << bindings::Texts(invalid)[0];

  const std::string text = WireText(value);
  auto [read, readErr] = msg::JsonRpcDecoder().DecodeDataValue(text);
  ASSERT_FALSE(readErr) << readErr.Text();
  auto [native, nativeErrors] = converter.ConvertToNative(read, record.GetType_());
  ASSERT_TRUE(nativeErrors.empty()) << bindings::Texts(nativeErrors)[0];
  auto [again, againErrors] = converter.ConvertToDwix(native, record.GetType_());
  ASSERT_TRUE(againErrors.empty()) << bindings::Texts(againErrors)[0];
  EXPECT_EQ(WireText(again), text);
}

// The last argument names the cases, and GoogleTest needs those names to be unique. RsrcId{} still
// carries its required IdValue, as an empty string.
INSTANTIATE_TEST_SUITE_P(
    DataStream, DataStreamRecordTest,
    ::testing::Values(Case("RsrcId_set", FullRsrcId()), Case("RsrcId_unset", RsrcId{}),
                      Case("DataStreamProviderIdentifier_set", FullResult().Provider),
                      Case("DataStreamProviderIdentifier_unset", BareResult().Provider),
                      Case("DataStreamResult_set", FullResult()),
                      Case("DataStreamResult_unset", BareResult())),
    [](const auto& c) { return c.param.name; });

TEST(DataStreamRecordTest, ResultIsNamedAndCarriesItsDataUnchanged) {
  const DataStreamResult result = FullResult();
  auto [value, errors] = result.GetDataValue_();
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(value->Type(), data::STRUCTURE);
  // The cast relies on the type assertion just above.
  const auto& st = static_cast<const data::StructValue&>(*value);
  EXPECT_EQ(st.Name(), "com.tuvora.peldor.data_stream.result");
  auto [dataField, dataErr] = st.Field("data");
  ASSERT_FALSE(dataErr);
  // Compares two shared pointers, so it holds only if the field is the very object given to the
  // record, not an equal copy.
  EXPECT_EQ(dataField, result.Data);

  const std::string text = WireText(value);
  // The name check above covers the outer structure; these searches show that the nested records
  // carry their names on the wire too.
  EXPECT_NE(text.find("com.tuvora.peldor.data_stream.provider_identifier"), std::string::npos)
      << text;
  EXPECT_NE(text.find("com.tuvora.peldor.rsrc_id"), std::string::npos) << text;
}

TEST(DataStreamRecordTest, ReadsWhatAClientReceivesWithUnsetFieldsAbsent) {
  const bindings::TypeConverter converter;
  auto [value, errors] = BareResult().GetDataValue_();
  ASSERT_TRUE(errors.empty());
  auto [native, nativeErrors] = converter.ConvertToNative(value, DataStreamResultBindingType());
  ASSERT_TRUE(nativeErrors.empty()) << bindings::Texts(nativeErrors)[0];
  const DataStreamResult* got = bindings::NativeAs<DataStreamResult>(native);
  ASSERT_NE(got, nullptr);
  const DataStreamResult& read = *got;
  EXPECT_EQ(read.Provider.Provider.IdValue, "naxt-1");
  // Unset fields must come back as absent optionals, not as empty strings.
  EXPECT_FALSE(read.Provider.Provider.Type_.has_value());
  EXPECT_FALSE(read.Provider.Provider.Scheme.has_value());
  EXPECT_FALSE(read.Provider.Appliance.has_value());
  ASSERT_NE(read.Data, nullptr);
  EXPECT_EQ(read.Data->Type(), data::STRUCTURE);
}

TEST(DataStreamRecordTest, ProviderWithoutIdValueFailsToConvert) {
  auto withoutId =
      std::make_shared<data::StructValue>("com.tuvora.peldor.rsrc_id", data::FieldMap{});
  auto [native, errors] = bindings::TypeConverter().ConvertToNative(withoutId, RsrcIdBindingType());
  ASSERT_FALSE(errors.empty());
  // Joins the texts of all errors, since the field and the structure may be named in different
  // ones.
  const std::string texts = ::testing::PrintToString(bindings::Texts(errors));
  EXPECT_NE(texts.find("id_value"), std::string::npos) << texts;
  EXPECT_NE(texts.find("com.tuvora.peldor.rsrc_id"), std::string::npos) << texts;
}

// Membership depends on case: "ALL" is a value, "all" is not.
TEST(DataStreamRecordTest, PredicateMembershipIsExact) {
  EXPECT_TRUE(QueryPredicateEnum::QueryPredicateEnum_("EQUAL"));
  EXPECT_TRUE(QueryPredicateEnum::QueryPredicateEnum_("ALL"));
  EXPECT_FALSE(QueryPredicateEnum::QueryPredicateEnum_("all"));
}

}  // namespace
}  // namespace peldor::streammgr::datastream
