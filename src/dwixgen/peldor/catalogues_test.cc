/*
 * Serves the three catalogue skeletons over a loopback with stub providers behind them, so the
 * checks see what a client decodes and, beside it, the raw reply body. A test fills the stub's
 * output or error, calls "list" and looks fields up by wire name. Test and skeleton share the
 * stub, so it can be changed between two calls to the same server. The last part hands a filled
 * and a default instance of each record to the shared round-trip suite.
 */
#include "dwixgen/peldor/catalogues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixgen/peldor/no_input_stubs_test_util.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

// Leaves IdValue empty and the three optionals unset, so a test adds just the fields it looks at.
ProvidersSummary Provider(std::string id, std::string type) {
  ProvidersSummary summary;
  summary.Id = std::move(id);
  summary.Type_ = std::move(type);
  return summary;
}

class ProvidersTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply List() {
    return served->Call("com.tuvora.peldor.providers", "list");
  }

  // Has to stand before served: members are initialised in declaration order, and served's
  // initialiser reads stub.
  std::shared_ptr<StubProviders> stub = std::make_shared<StubProviders>();
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({NewProvidersApiInterface(stub)});
};

TEST_F(ProvidersTest, UnsetOptionalsStayUnsetAndTheRequiredFieldsStayWhenEmpty) {
  stub->output = {ProvidersSummary()};
  auto reply = List();
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  const auto items = ItemsOf(reply.result.Output());
  ASSERT_EQ(items.size(), 1u);
  // The body is searched too: it must contain, for example, "id":"" to show that an empty required
  // string is written out and not dropped.
  for (const char* present : {"id", "id_value", "type"}) {
    EXPECT_EQ(TextOf(FieldOf(items[0], present)), "") << present;
    EXPECT_NE(reply.body.find("\"" + std::string(present) + "\":\"\""), std::string::npos)
        << present << " in " << reply.body;
  }
  // An unset optional must give no field value at all, unlike the empty strings above.
  for (const char* unset : {"scheme", "metadata", "tracking_sn"}) {
    EXPECT_EQ(FieldOf(items[0], unset), nullptr) << unset << " in " << reply.body;
  }
}

TEST_F(ProvidersTest, TheStubsOrderIsTheAnswersOrderAndTypeTravelsAsType) {
  // The ids 3, 1, 2 are neither ascending nor descending, so sorting by id in either direction
  // would change the answer and fail the test.
  stub->output = {Provider("3", "HOST"), Provider("1", "AGENT"), Provider("2", "HOST")};
  // Optionals are set on the middle item alone, so one list mixes records with and without them.
  stub->output[1].TrackingSn = 12;
  stub->output[1].Scheme = "moref";
  auto reply = List();
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  std::vector<std::string> ids, types;
  for (const auto& item : ItemsOf(reply.result.Output())) {
    ids.push_back(TextOf(FieldOf(item, "id")));
    types.push_back(TextOf(FieldOf(item, "type")));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(types, (std::vector<std::string>{"HOST", "AGENT", "HOST"}));
  // The match stops at the colon: it shows that the key is written, not in which form the 12
  // follows.
  EXPECT_NE(reply.body.find(R"("tracking_sn":)"), std::string::npos) << reply.body;
  // Type_ is the C++ member's name; on the wire the field is "type".
  EXPECT_EQ(reply.body.find("Type_"), std::string::npos) << reply.body;
}

TEST_F(ProvidersTest, UnauthenticatedPassesAndInvalidArgumentIsRefused) {
  // A declared error comes through with its own name and its message unchanged, both id and text.
  stub->answer = StandardError<std_errors::Unauthenticated>("providers.login", "Log in");
  auto refused = List();
  EXPECT_EQ(ErrorName(refused.result), "com.tuvora.dwix.std.errors.unauthenticated");
  EXPECT_EQ(MessagesOf(refused.result.Error()),
            (std::vector<Message>{{"providers.login", {}, "Log in"}}));

  // "list" does not declare invalid_argument, so the same path now ends in an internal server
  // error and one logged error line.
  stub->answer = StandardError<std_errors::InvalidArgument>("providers.bad", "Bad");
  // Created before the second call, whose log line it has to catch.
  LogCapture captured;
  auto undeclared = List();
  EXPECT_EQ(ErrorName(undeclared.result), error_ids::kInternalServerError);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

TEST(PushDataFormatsTest, AnEmptyCatalogueIsAnEmptyListAndOrderIsKept) {
  auto stub = std::make_shared<StubPushDataFormats>();
  auto served = ServeOverLoopback({NewPushDataFormatsApiInterface(stub)});
  auto empty = served->Call("com.tuvora.peldor.push_data_formats", "list");
  ASSERT_TRUE(empty.result.IsSuccess()) << empty.body;
  // An empty catalogue must arrive as a list value without items, not as a null output.
  ASSERT_NE(empty.result.Output(), nullptr) << empty.body;
  EXPECT_TRUE(ItemsOf(empty.result.Output()).empty()) << empty.body;

  // The stub is refilled behind the running server, so the second reply must come from a new call
  // to the provider. "wavefront" before "json" is not alphabetical, so sorting would show.
  stub->output.resize(2);
  stub->output[0].DataFormat = "wavefront";
  stub->output[1].DataFormat = "json";
  auto two = served->Call("com.tuvora.peldor.push_data_formats", "list");
  ASSERT_TRUE(two.result.IsSuccess()) << two.body;
  std::vector<std::string> formats;
  for (const auto& item : ItemsOf(two.result.Output())) {
    formats.push_back(TextOf(FieldOf(item, "data_format")));
  }
  EXPECT_EQ(formats, (std::vector<std::string>{"wavefront", "json"}));
}

TEST(MetricsTest, EachMetricIsAOneFieldStructure) {
  auto stub = std::make_shared<StubMetrics>();
  stub->output.resize(1);
  stub->output[0].Metric = "cpu.usage";
  auto served = ServeOverLoopback({NewMetricsApiInterface(stub)});
  auto reply = served->Call("com.tuvora.peldor.metrics", "list");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  const auto items = ItemsOf(reply.result.Output());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(TextOf(FieldOf(items[0], "metric")), "cpu.usage");
  // The body also names the structure, not just its field.
  EXPECT_NE(reply.body.find("com.tuvora.peldor.metrics.summary"), std::string::npos) << reply.body;
}

// The filled provider covers values that are easily damaged in transit: a negative number, and a
// text whose own quotes need escaping in JSON. The unset cases carry empty strings and null
// optionals.
std::vector<RecordCase> CatalogueRecords() {
  MetricsSummary metric;
  metric.Metric = "mem.used";
  ProvidersSummary provider = Provider("4", "HOST");
  provider.IdValue = "host-9";
  provider.Scheme = "moref";
  provider.Metadata = R"({"zone":"a"})";
  provider.TrackingSn = -3;
  PushDataFormatsSummary format;
  format.DataFormat = "json";
  return {
      Case("MetricsSummary_set", metric),
      Case("MetricsSummary_unset", MetricsSummary()),
      Case("ProvidersSummary_set", provider),
      Case("ProvidersSummary_unset", ProvidersSummary()),
      Case("PushDataFormatsSummary_set", format),
      Case("PushDataFormatsSummary_unset", PushDataFormatsSummary()),
  };
}

// The case name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogues, RecordRoundTripTest, ::testing::ValuesIn(CatalogueRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
