/*
 * Runs both status services over loopback with stub providers and reads the replies both as
 * decoded values and as raw JSON. A test sets the stub's output or answer first and then calls,
 * since the served skeleton shares that stub. The last part feeds filled and default instances of
 * the status records to the shared round-trip suite.
 */
#include "dwixgen/peldor/status.h"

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
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;

// The first call leaves the stub's output untouched, so it relies on Ok starting as false. Success
// is asserted before the body is searched, which separates a negative answer from a failed call.
TEST(HealthTest, AFalseOkIsAnAnswerNotAnError) {
  auto stub = std::make_shared<StubHealth>();
  auto served = ServeOverLoopback({NewHealthApiInterface(stub)});
  auto down = served->Call("com.tuvora.peldor.health", "get");
  ASSERT_TRUE(down.result.IsSuccess()) << down.body;
  EXPECT_NE(down.body.find(R"("ok":false)"), std::string::npos) << down.body;

  // The skeleton holds the same stub, so the change shows in the next call without serving again.
  stub->output.Ok = true;
  auto up = served->Call("com.tuvora.peldor.health", "get");
  EXPECT_NE(up.body.find(R"("ok":true)"), std::string::npos) << up.body;
}

// Members are initialized in the order they are declared: stub has to stay above served, whose
// initializer passes it to the skeleton. Destruction runs in reverse, so the server goes before
// the fixture's hold on the stub.
class ManagementTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Get() {
    return served->Call("com.tuvora.peldor.management", "get");
  }

  std::shared_ptr<StubManagement> stub = std::make_shared<StubManagement>();
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({NewManagementApiInterface(stub)});
};

// Covers both states of the optional size: first never assigned, then assigned zero.
TEST_F(ManagementTest, AnUnknownActualSizeIsUnsetAndThePortIsAnInteger) {
  stub->output.DbsConfigs.TsdbConfig.Name = "tsdb";
  stub->output.DbsConfigs.TsdbConfig.Port = 5433;
  stub->output.DbsConfigs.TsdbConfig.Version = "16.2";
  // 1 << 20 is 1048576, the digits searched for in the body below.
  stub->output.TsDbSize.Maximum = 1 << 20;
  auto reply = Get();
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_NE(reply.body.find(R"("maximum":1048576)"), std::string::npos) << reply.body;
  const auto size = FieldOf(reply.result.Output(), "ts_db_size");
  // An unset optional reads as null here, while the plain fields checked below must not.
  EXPECT_EQ(FieldOf(size, "actual"), nullptr) << reply.body;
  EXPECT_NE(reply.body.find(R"("port":5433)"), std::string::npos) << reply.body;
  // The databases left at their zero values are written with them.
  const auto core = FieldOf(FieldOf(reply.result.Output(), "dbs_configs"), "coredb_config");
  for (const char* field : {"name", "port", "version"}) {
    EXPECT_NE(FieldOf(core, field), nullptr) << field;
  }
  // The time-series port is 5433, so a "port":0 can only come from one of the two databases left
  // unfilled.
  EXPECT_NE(reply.body.find(R"("port":0)"), std::string::npos) << reply.body;

  // Assigning 0 engages the optional, so the size now counts as known even though its value equals
  // a default integer.
  stub->output.TsDbSize.Actual = 0;
  auto known = Get();
  EXPECT_NE(known.body.find(R"("actual":{"OPTIONAL":0})"), std::string::npos) << known.body;
}

// Unauthorized is among the errors declared for "get" and passes unchanged; not_found is not, and
// is replaced by internal_server_error.
TEST_F(ManagementTest, UnauthorizedPassesWithItsMessagesAndNotFoundIsRefused) {
  stub->answer = StandardError<std_errors::Unauthorized>("mgmt.denied", "Not allowed");
  auto denied = Get();
  EXPECT_EQ(ErrorName(denied.result), "com.tuvora.dwix.std.errors.unauthorized");
  EXPECT_EQ(MessagesOf(denied.result.Error()),
            (std::vector<Message>{{"mgmt.denied", {}, "Not allowed"}}));

  stub->answer = StandardError<std_errors::NotFound>("mgmt.missing", "Missing");
  // Created after the denied call, so the single expected log line belongs to the undeclared
  // error.
  LogCapture captured;
  auto undeclared = Get();
  EXPECT_EQ(ErrorName(undeclared.result), error_ids::kInternalServerError);
  // The replacement carries no messages, so the provider's "Missing" text stays out of the reply.
  EXPECT_TRUE(MessagesOf(undeclared.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

// Builds a filled and a default case for each of the five status records.
std::vector<RecordCase> StatusRecords() {
  HealthInfo health;
  health.Ok = true;
  ManagementInfo management;
  management.DbsConfigs.CoredbConfig.Name = "core";
  management.DbsConfigs.CoredbConfig.Port = 5432;
  management.DbsConfigs.CoredbConfig.Version = "16.2";
  // Filled only in part: one database has just a name, another just a port, which mixes set and
  // zero values in a single record.
  management.DbsConfigs.SttdbConfig.Name = "state";
  management.DbsConfigs.TsdbConfig.Port = 5434;
  management.TsDbSize.Maximum = 1000;
  management.TsDbSize.Actual = 10;
  ManagementTsdbSizeInfo size;
  // Maximum and Actual get different values, 7 and 3, so the two can be told apart.
  size.Maximum = 7;
  size.Actual = 3;
  ManagementDbsConfig config;
  config.Name = "core";
  config.Port = 5432;
  config.Version = "16.2";
  ManagementDbsConfigs configs;
  configs.SttdbConfig = config;
  return {
      Case("HealthInfo_set", health),
      Case("HealthInfo_unset", HealthInfo()),
      Case("ManagementInfo_set", management),
      Case("ManagementInfo_unset", ManagementInfo()),
      Case("ManagementDbsConfigs_set", configs),
      Case("ManagementDbsConfigs_unset", ManagementDbsConfigs()),
      Case("ManagementDbsConfig_set", config),
      Case("ManagementDbsConfig_unset", ManagementDbsConfig()),
      Case("ManagementTsdbSizeInfo_set", size),
      Case("ManagementTsdbSizeInfo_unset", ManagementTsdbSizeInfo()),
  };
}

// The case name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores, as in "HealthInfo_set".
INSTANTIATE_TEST_SUITE_P(Status, RecordRoundTripTest, ::testing::ValuesIn(StatusRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
