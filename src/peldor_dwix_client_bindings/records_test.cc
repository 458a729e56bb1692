// What the serving instance writes, the client's bindings read back whole and write again
// unchanged; a record that does not convert says so in the framework log under its own name.
#include "streammgr/datastream/records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixgen/peldor/acq_specs.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "peldor_dwix_client_bindings/acq_specs_types.h"
#include "peldor_dwix_client_bindings/data_stream_types.h"

namespace peldor::peldor_dwix_client_bindings {
namespace {

namespace bindings = dwixruntime::bindings;
namespace data = dwixruntime::data;
namespace server = dwixgen::peldor;
namespace datastream = streammgr::datastream;
using dwixlib::client::WireText;

// `written` read with the client's `binding` and written again gives the same text.
void ExpectReadBackWhole(const bindings::Structure& written,
                         const bindings::BindingTypePtr& binding) {
  // The assertions leave only this helper, not the calling test. Their messages index the first
  // error, which happens only on failure, when the list has one.
  auto [value, errors] = written.GetDataValue_();
  ASSERT_TRUE(errors.empty()) << bindings::Texts(errors)[0];
  const std::string text = WireText(value);
  auto [read, readErr] =
      dwixruntime::protocol::server::rpc::msg::JsonRpcDecoder().DecodeDataValue(text);
  ASSERT_FALSE(readErr) << readErr.Text();
  const bindings::TypeConverter converter;
  auto [native, nativeErrors] = converter.ConvertToNative(read, binding);
  ASSERT_TRUE(nativeErrors.empty()) << bindings::Texts(nativeErrors)[0];
  auto [again, againErrors] = converter.ConvertToDwix(native, binding);
  ASSERT_TRUE(againErrors.empty()) << bindings::Texts(againErrors)[0];
  // Comparing texts catches whatever the client's binding would lose or rename: a dropped optional
  // field, for example, would make the second text shorter.
  EXPECT_EQ(WireText(again), text);
}

// Sets all five fields, so none of the optional ones can be lost unnoticed.
server::RsrcId ServerResource(std::string id) {
  server::RsrcId r;
  r.Key = "@self";
  r.Type_ = "VM";
  r.IdValue = std::move(id);
  r.Predicate = server::QueryPredicateEnum("ALL");
  r.Scheme = "moref";
  return r;
}

TEST(RecordsTest, AFullSpecOfTheServerReadsBackWhole) {
  server::AcqSpecsInfo info;
  info.Id = "17";
  info.Counters.CidMid = server::CidMid{};
  info.Counters.CidMid->Cid = "cpu.usage";
  info.Counters.CidMid->Mid = "4";
  info.Counters.SetId = "set-1";
  info.Resources = {ServerResource("vm-1"), ServerResource("vm-2")};
  info.Endpoints = std::vector<std::string>{"ep-1"};
  info.Interval = 20;
  info.Expiration = 1700000000;
  info.Memo_ = "note";
  info.Status = server::AcqSpecsStatusEnum("DISABLED");
  info.StatusReason = "paused";
  server::AcqSpecsListResult page;
  // One filled entry and one left at its defaults, so the same page covers optional fields that
  // are set and ones that are absent.
  page.AcqSpecs = {info, server::AcqSpecsInfo{}};
  page.Next = "page-2";
  ExpectReadBackWhole(page, AcqSpecsListResultBindingType());
}

TEST(RecordsTest, AFullStreamResultOfTheServerReadsBackWhole) {
  datastream::DataStreamResult result;
  result.Provider.Provider.Type_ = "HOST";
  result.Provider.Provider.IdValue = "host-12";
  result.Provider.Provider.Scheme = "moref";
  // The optional has to be given a value first; its members can be reached only after that.
  result.Provider.Appliance = datastream::RsrcId{};
  result.Provider.Appliance->IdValue = "appliance-1";
  // A structure rather than a plain number, to show that a payload of the opaque field survives
  // with its name and its own field.
  result.Data = std::make_shared<data::StructValue>(
      "sample", data::FieldMap{{"value", data::NewIntegerValue(42)}});
  ExpectReadBackWhole(result, DataStreamResultBindingType());
}

TEST(RecordsTest, AFailedConversionIsLoggedUnderTheRecordsName) {
  // Must exist before the conversion, as it collects the lines logged from here on.
  dwixruntime::log::LogCapture captured;
  // The missing payload alone makes the conversion fail; the other fields may keep their defaults.
  DataStreamResult result;  // no data
  auto [value, errors] = result.GetDataValue_();
  ASSERT_FALSE(errors.empty());
  const std::vector<std::string> logged = captured.Texts(dwixruntime::log::LogCapture::kError);
  ASSERT_FALSE(logged.empty());
  // The last line is the one checked, since the conversion may log lines of its own before it. The
  // prefix has to carry the native record name, not the wire name.
  EXPECT_TRUE(logged.back().starts_with(
      "Error in ConvertToDwix for DataStreamResult._GetDataValue method -  "))
      << logged.back();
}

}  // namespace
}  // namespace peldor::peldor_dwix_client_bindings
