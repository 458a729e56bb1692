// The records of both services travel to the wire and back unchanged, fit their definitions and
// convert as the provider sends them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/gofmt/rfc3339.h"
#include "base/reflect/deep_equal.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "statsprovider/client_bindings/stats/provider/queries_types.h"
#include "statsprovider/client_bindings/stats/provider/stream_types.h"

namespace peldor::statsprovider::client_bindings::stats::provider {
namespace {

namespace bindings = dwixruntime::bindings;
namespace data = dwixruntime::data;
namespace msg = dwixruntime::protocol::server::rpc::msg;
using dwixgen::peldor::BareMessage;
using dwixgen::peldor::FullMessage;
using dwixlib::client::WireText;

// One parameter of the round-trip test. The record is held through its Structure base, so records
// of different types fit into one list, and through a shared pointer, so copying a case does not
// copy the record.
struct RecordCase {
  std::string name;
  std::shared_ptr<const bindings::Structure> record;
  // The record holds opaque values, which come back as equal values but not the same objects.
  bool opaque = false;
};

// GoogleTest finds this by argument lookup and uses it to print a parameter; otherwise a failing
// case would be shown as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// Moves the concrete record into a shared const object, whose pointer then converts to the
// Structure base.
template <class Record>
RecordCase Case(std::string name, Record record, bool opaque = false) {
  return {std::move(name), std::make_shared<const Record>(std::move(record)), opaque};
}

// Takes the parsed value without looking at the error, so it should be given only well-formed RFC
// 3339 literals.
bindings::DateTime At(const char* text) { return base::gofmt::ParseRFC3339(text).value; }

// Fills each member with something telling: a negative handle to cover the sign, and two map
// entries so that the map holds more than one key.
CounterInstance FullInstance() {
  CounterInstance r;
  r.Counter = "cpu.usage";
  r.Edition = 4;
  r.Chandle = -9;
  r.ResourceIds = {{"@self", "host-12"}, {"vm", "vm-7"}};
  return r;
}

// Sets the counter and nothing else, leaving Edition and Chandle unset and the resource id map
// empty.
CounterInstance BareInstance() {
  CounterInstance r;
  r.Counter = "cpu.usage";
  return r;
}

// Raw does not fit in 32 bits (1234567890123 against a limit of 4294967295 unsigned), so a
// narrowing step would show. 12.5 is exact in binary, so its text form loses nothing. Opaque holds
// a structure unknown to the bindings.
Value FullValue() {
  Value r;
  r.Chandle = 3;
  r.Metric = "cpu.usage.average";
  r.Raw = 1234567890123;
  r.Value_ = 12.5;
  r.Opaque = std::make_shared<data::StructValue>(
      "sample.detail", data::FieldMap{{"samples", data::NewIntegerValue(20)}});
  return r;
}

ResourceId FullResourceId() {
  ResourceId r;
  r.Key = "@self";
  r.Type_ = "HOST";
  r.Scheme = "moref";
  r.IdValue = "host-12";
  return r;
}

// Pairs a full value with a default one, so that set and unset optionals meet in the same list.
// ResultCarriesItsOpaqueValuesUnchanged relies on this order.
Snapshot FullSnapshot() {
  Snapshot r;
  r.ResourceIds = std::vector<ResourceId>{FullResourceId()};
  r.Values = {FullValue(), Value{}};
  return r;
}

Result FullResult() {
  Result r;
  r.Query = "q-1";
  // The milliseconds check that a fraction of a second survives the trip.
  r.Timestamp = At("2024-05-01T12:34:56.789Z");
  r.Snapshots = {FullSnapshot()};
  r.Messages = {FullMessage("result.note")};
  return r;
}

// Gives each record a "_set" case with its members filled and an "_unset" case with optionals left
// alone. The names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
std::vector<RecordCase> Records() {
  return {
      Case("CounterInstance_set", FullInstance()),
      Case("CounterInstance_unset", BareInstance()),
      Case("Value_set", FullValue(), true),
      Case("Value_unset", Value{}),
      Case("ResourceId_set", FullResourceId()),
      Case("ResourceId_unset", ResourceId{}),
      Case("Snapshot_set", FullSnapshot(), true),
      Case("Snapshot_unset", Snapshot{}),
      Case("Result_set", FullResult(), true),
      Case("Result_unset",
           [] {
             // Even the unset case gives the query, the time and a message, so only the snapshots
             // are left empty.
             Result r;
             r.Query = "q-1";
             r.Timestamp = At("2024-05-01T00:00:00Z");
             r.Messages = {BareMessage("result.note")};
             return r;
           }()),
      Case("QueriesCreateSpec_set",
           [] {
             QueriesCreateSpec r;
             r.TimeToLive = 600;
             r.View = "naxt";
             r.Instances = {FullInstance(), BareInstance()};
             return r;
           }()),
      Case("QueriesCreateSpec_unset",
           [] {
             QueriesCreateSpec r;
             r.TimeToLive = 600;
             return r;
           }()),
      Case("QueriesCreateResult_set",
           [] {
             QueriesCreateResult r;
             r.Query = "q-1";
             r.Messages = {FullMessage("created")};
             return r;
           }()),
      Case("QueriesCreateResult_unset", QueriesCreateResult{}),
      Case("QueriesInfo_set",
           [] {
             QueriesInfo r;
             r.Query = "q-1";
             r.View = "naxt";
             r.Owner = "peldor";
             r.TimeToLive = 300;
             r.Instances = {FullInstance()};
             return r;
           }()),
      Case("QueriesInfo_unset", QueriesInfo{}),
      Case("QueriesUpdateSpec_set",
           [] {
             QueriesUpdateSpec r;
             r.TimeToLive = 60;
             r.InstancesToAdd = std::vector<CounterInstance>{FullInstance()};
             // A list that is set but empty must come back set, not unset; the final native
             // comparison tells the two apart.
             r.InstancesToRemove = std::vector<CounterInstance>{};
             return r;
           }()),
      Case("QueriesUpdateSpec_unset", QueriesUpdateSpec{}),
      Case("StreamCreateSpec_set",
           [] {
             StreamCreateSpec r;
             r.Interval = 20;
             r.Timeout = 45;
             r.Buffer = 100;
             return r;
           }()),
      Case("StreamCreateSpec_unset",
           [] {
             StreamCreateSpec r;
             r.Interval = 20;
             return r;
           }()),
      Case("StreamInfo_set",
           [] {
             StreamInfo r;
             r.Interval = 20;
             r.Timeout = 45;
             r.Buffer = 100;
             return r;
           }()),
      Case("StreamInfo_unset", StreamInfo{}),
      Case("StreamUpdateSpec_set",
           [] {
             StreamUpdateSpec r;
             r.Interval = 30;
             r.Timeout = 0;
             r.Buffer = 5;
             return r;
           }()),
      Case("StreamUpdateSpec_unset", StreamUpdateSpec{}),
      Case("StreamAttachSpec_set",
           [] {
             StreamAttachSpec r;
             r.ClientId = "peldor-1";
             r.FromTimestamp = At("2024-05-01T12:00:00.5Z");
             return r;
           }()),
      Case("StreamAttachSpec_unset",
           [] {
             StreamAttachSpec r;
             r.ClientId = "peldor-1";
             return r;
           }()),
  };
}

// Adds nothing to the parameterised base. The instantiated tests run under the prefix "Provider/",
// which keeps them apart from the plain tests below that use the same suite name.
class ProviderRecordTest : public ::testing::TestWithParam<RecordCase> {};

// Follows a record through a full circle: native to data value, to text, back to a data value, to
// native and once more to text. Each stage needs the one before it, so conversion failures stop
// the test with an assert.
TEST_P(ProviderRecordTest, TravelsToTheWireAndBackUnchanged) {
  const RecordCase& c = GetParam();
  const bindings::Structure& record = *c.record;
  const bindings::TypeConverter converter;
  auto [value, errors] = record.GetDataValue_();
  // The message is evaluated only when the assertion fails, so index 0 is never read from an empty
  // list.
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];

  // The definition comes from the same binding as the value, so validating one against the other
  // shows that the converter's two outputs agree.
  auto [definition, definitionErrors] = converter.ConvertToDataDefinition(record.GetType_());
  ASSERT_TRUE(definitionErrors.empty()) << bindings::Texts(definitionErrors)[0];
  auto invalid = definition->Validate(value);
  EXPECT_TRUE(invalid.empty()) << bindings::Texts(invalid)[0];

  const std::string text = WireText(value);
  auto [read, readErr] = msg::JsonRpcDecoder().DecodeDataValue(text);
  ASSERT_FALSE(readErr) << readErr.Text();
  auto [native, nativeErrors] = converter.ConvertToNative(read, record.GetType_());
  ASSERT_TRUE(nativeErrors.empty()) << bindings::Texts(nativeErrors)[0];

  // Converts the decoded native rather than the original record, so a field lost while reading
  // would make the second text differ from the first. This comparison also covers the opaque cases
  // that skip the deep one below.
  auto [again, againErrors] = converter.ConvertToDwix(native, record.GetType_());
  ASSERT_TRUE(againErrors.empty()) << bindings::Texts(againErrors)[0];
  EXPECT_EQ(WireText(again), text);
  if (!c.opaque) {
    EXPECT_TRUE(base::reflect::DeepEqual(bindings::native::RefOf(record.NativeSelf()),
                                         bindings::native::RefOf(native)))
        << text;
  }
}

// The lambda names each run after its case, giving for example
// "Provider/ProviderRecordTest.TravelsToTheWireAndBackUnchanged/Value_set" instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Provider, ProviderRecordTest, ::testing::ValuesIn(Records()),
                         [](const auto& c) { return c.param.name; });

// Pins the exact wire form of an unset optional: the field stays in the structure with an
// "OPTIONAL" tag holding null.
TEST(ProviderRecordTest, UnsetOptionalsTravelAsEmptyOptionals) {
  auto [value, errors] = BareInstance().GetDataValue_();
  ASSERT_TRUE(errors.empty());
  const std::string text = WireText(value);
  EXPECT_NE(text.find(R"("edition":{"OPTIONAL":null})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("chandle":{"OPTIONAL":null})"), std::string::npos) << text;
}

// A snapshot structure as a provider sends it, with only the given fields.
std::shared_ptr<data::StructValue> SnapshotValue(data::FieldMap fields) {
  return std::make_shared<data::StructValue>("com.tuvora.stats.provider.snapshot",
                                             std::move(fields));
}

// Reading is more lenient than writing: an optional field that is absent altogether counts as
// unset. "values" is supplied, though empty, because it is required.
TEST(ProviderRecordTest, SnapshotWithoutResourceIdsHasThemUnset) {
  auto [native, errors] = bindings::TypeConverter().ConvertToNative(
      SnapshotValue({{"values", data::NewListValue()}}), SnapshotBindingType());
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];
  const Snapshot* snapshot = bindings::NativeAs<Snapshot>(native);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_FALSE(snapshot->ResourceIds.has_value());
  EXPECT_TRUE(snapshot->Values.empty());
}

// The mirror case: the optional is present but empty, which is acceptable, and the required list
// is absent. The error is checked by message id and arguments, so it must name both the field and
// the structure.
TEST(ProviderRecordTest, SnapshotWithoutValuesDoesNotConvert) {
  auto [native, errors] = bindings::TypeConverter().ConvertToNative(
      SnapshotValue({{"resource_ids", data::NewOptionalValue()}}), SnapshotBindingType());
  ASSERT_FALSE(errors.empty());
  const auto* missing = dwixruntime::l10n::AsRuntimeError(errors[0]);
  ASSERT_NE(missing, nullptr) << errors[0].Text();
  EXPECT_EQ(missing->ID(), "dwix.bindings.typeconverter.struct.field.missing");
  EXPECT_EQ(missing->Args().at("fieldName"), "values");
  EXPECT_EQ(missing->Args().at("structName"), "com.tuvora.stats.provider.snapshot");
}

// Keeps a pointer to the opaque value before converting and compares it afterwards. Equality of
// the pointers means the very same object sits in the output, neither copied nor converted.
TEST(ProviderRecordTest, ResultCarriesItsOpaqueValuesUnchanged) {
  Result result = FullResult();
  const data::DataValuePtr opaque = result.Snapshots[0].Values[0].Opaque;
  auto [value, errors] = result.GetDataValue_();
  ASSERT_TRUE(errors.empty());
  auto structure = data::ValueAs<data::StructValue>(value);
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(structure->Name(), "com.tuvora.stats.provider.result");
  // Descends by wire names: the first snapshot of the result, then the first of its values, which
  // is the one from FullValue().
  auto snapshot = data::ValueAs<data::StructValue>(structure->List("snapshots").value->Get(0));
  auto first = data::ValueAs<data::StructValue>(snapshot->List("values").value->Get(0));
  auto held = first->Optional("opaque").value;
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Value(), opaque);
  // The second value was default-made. Its "opaque" field is still present as an optional, just
  // not set.
  auto second = data::ValueAs<data::StructValue>(snapshot->List("values").value->Get(1));
  EXPECT_FALSE(second->Optional("opaque").value->IsSet());
}

// A record whose binding names a field its native record lacks, so it never converts.
struct Broken : bindings::LoggedStructureOf<Broken> {
  std::string Name_;
  bindings::BindingTypePtr GetType_() const override {
    // "lost" points to a member "Lost" that neither the struct nor its PELDOR_RECORD line has. The
    // type can still be built; the mismatch shows up when a record is converted.
    return bindings::NewRecordType<Broken>(
        "test.broken",
        {{"name", "Name_", bindings::make::String()}, {"lost", "Lost", bindings::make::String()}});
  }
};
PELDOR_RECORD(Broken, "provider", PELDOR_FIELD(Name_, ""))

TEST(ProviderRecordTest, FailedConversionIsLoggedOnceAndReturned) {
  // Must exist before the conversion runs, as the line to be counted is written during
  // GetDataValue_().
  dwixruntime::log::LogCapture captured;
  auto [value, errors] = Broken{}.GetDataValue_();
  EXPECT_EQ(value, nullptr);
  ASSERT_FALSE(errors.empty());
  std::vector<std::string> logged = captured.Texts(dwixruntime::log::LogCapture::kError);
  int lines = 0;
  for (const std::string& line : logged) {
    // Other error lines may be logged as well, so only those with this prefix are counted. Each
    // must contain the text of the first returned error, tying the log to what the caller
    // receives.
    if (line.starts_with("Error in ConvertToDwix for Broken._GetDataValue method - ")) {
      ++lines;
      EXPECT_NE(line.find(errors[0].Text()), std::string::npos) << line;
    }
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace peldor::statsprovider::client_bindings::stats::provider
