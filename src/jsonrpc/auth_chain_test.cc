// The request chain as SetupDWIX wires it, with the shipped metadata file, against the stand-in
// management server (token exchange, key set, privilege checks): schemes, sessions and
// privileges, called through the test client as a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"
#include "introspect/telemetry.h"
#include "jsonrpc/mgmt_backed_server_test_util.h"
#include "jsonrpc/server.h"
#include "jsonrpc/server_test_util.h"
#include "testing/dwix/test_interface.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The implementation behind the metrics service of these tests; its calls show whether a call
// got past the filters.
std::shared_ptr<testing::dwix::TestInterface>& Metrics() {
  // A table row holds a plain function, which cannot carry fixture state, so the implementation
  // sits in this static slot. Returning a reference lets the fixture replace it for each test; the
  // slot itself is never freed, so nothing is destroyed at exit.
  static auto* metrics = new std::shared_ptr<testing::dwix::TestInterface>();
  return *metrics;
}

// Hands out whatever the slot holds when it is called, so the slot must be filled before the table
// is served.
std::shared_ptr<dwixruntime::core::ApiInterface> MetricsService(const ServiceInputs&) {
  return Metrics();
}

// Only the metrics service is listed. The session service answers in these tests without a row
// here, while health is unknown to the provider.
constexpr std::array kMetricsTable{
    ServiceRow{.id = "com.tuvora.peldor.metrics", .construct = &MetricsService}};

// Fixture that serves a table behind the full chain. Alice starts without grants; a test adds the
// privilege it needs through mgmt_, which lets it compare the same call before and after.
class AuthChainTest : public ::testing::Test, public MgmtBackedServer {
 protected:
  // The new implementation, with its `list` operation of empty input and void result, goes into
  // the slot before Serve, since MetricsService reads it from there. Derived fixtures pass another
  // table.
  explicit AuthChainTest(std::span<const ServiceRow> services = kMetricsTable) {
    Metrics() = std::make_shared<testing::dwix::TestInterface>("com.tuvora.peldor.metrics");
    Metrics()->Define("list",
                      dwixruntime::data::NewStructDefinition("operation-input",
                                                             dwixruntime::data::FieldDefinitions{}),
                      std::make_shared<dwixruntime::data::VoidDefinition>());
    Serve(services, TestConfiguration());
  }

  // Credentials come before the input here, the reverse of the base class's order, so that most
  // calls can leave the input out. Empty credentials send the call without any.
  CommandOutput Call(const std::string& service, const std::string& operation,
                     const std::string& credentials = "", const std::string& input = "{}") {
    return MgmtBackedServer::Call(service, operation, input, credentials);
  }
};

TEST_F(AuthChainTest, AnOperationThatNeedsACallerRefusesCallsWithoutOrWithTheWrongScheme) {
  CommandOutput none = Call("com.tuvora.kivra.session", "get");
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.out, HasSubstr("com.tuvora.dwix.std.errors.unauthenticated"));
  EXPECT_THAT(none.out, HasSubstr("dwix.security.authentication.invalid"));

  // The session id was never issued, yet the answer is about the scheme and not the id: create
  // does not take a session as its credentials. The error kind differs from that of a call with no
  // credentials.
  CommandOutput wrong = Call("com.tuvora.kivra.session", "create", "--session 0123456789");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_THAT(wrong.out, HasSubstr("com.tuvora.dwix.std.errors.invalid_request"));
  EXPECT_THAT(wrong.out, HasSubstr("dwix.security.authentication.scheme"));
}

TEST_F(AuthChainTest, ASessionFromABearerTokenAuthenticatesLaterCallsUntilDeleted) {
  const std::string a = CreateSession();
  const std::string b = CreateSession();
  ASSERT_FALSE(a.empty());
  // Both sessions belong to alice. Were they the same, the last check, that deleting one leaves
  // the other working, would mean nothing.
  ASSERT_NE(a, b);

  CommandOutput got = Call("com.tuvora.kivra.session", "get", "--session " + a);
  EXPECT_EQ(got.status, 0) << got.out;
  EXPECT_THAT(got.out, HasSubstr("alice"));

  CommandOutput deleted = Call("com.tuvora.kivra.session", "delete", "--session " + a);
  EXPECT_EQ(deleted.status, 0) << deleted.out;
  CommandOutput gone = Call("com.tuvora.kivra.session", "get", "--session " + a);
  EXPECT_EQ(gone.status, 1);
  EXPECT_THAT(gone.out, HasSubstr("com.tuvora.dwix.std.errors.unauthenticated"));
  CommandOutput other = Call("com.tuvora.kivra.session", "get", "--session " + b);
  EXPECT_EQ(other.status, 0) << other.out;
}

TEST_F(AuthChainTest, AUserWithoutTheOperationsPrivilegeIsRefusedBeforeTheImplementation) {
  const std::string session = CreateSession();
  CommandOutput refused = Call("com.tuvora.peldor.metrics", "list", "--session " + session);
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.out, HasSubstr("com.tuvora.dwix.std.errors.unauthorized"));
  // The error alone would not show where the call stopped; the empty call list proves the
  // implementation was not reached.
  EXPECT_TRUE(Metrics()->Calls().empty());

  // Granted after the session was opened and the call refused. The same session then passes, so
  // privileges are not fixed when a session begins, nor is the refusal remembered.
  mgmt_.Rest().Grant("alice", "System.View");
  CommandOutput allowed = Call("com.tuvora.peldor.metrics", "list", "--session " + session);
  EXPECT_EQ(allowed.status, 0) << allowed.out;
  EXPECT_EQ(Metrics()->Calls().size(), 1u);
}

TEST_F(AuthChainTest, HealthIsOpenToEveryCaller) {
  // The health service is not registered here: an open operation reaches the provider, which
  // does not know it, instead of being refused by the filters.
  CommandOutput health = Call("com.tuvora.peldor.health", "get");
  EXPECT_EQ(health.status, 1);
  EXPECT_THAT(health.out, HasSubstr("com.tuvora.dwix.std.errors.operation_not_found"));
}

// The services start-up registers, behind the same chain.
class ServedServicesChainTest : public AuthChainTest {
 protected:
  // The base constructor serves the table in its own body, so the table has to be passed there;
  // setting it here would come too late.
  ServedServicesChainTest() : AuthChainTest(ServiceTable()) {}
};

TEST_F(ServedServicesChainTest, TelemetryAnswersACallerWithTheDiagnosticsPrivilege) {
  // Names are rewritten on the way out: "jsonrpc-chain.gauge" is answered as
  // "jsonrpc_chain:gauge", and the filter's prefix must use the rewritten form.
  introspect::GetOrCreateTelemetryGauge("jsonrpc-chain.gauge")->Update(7);
  // Shares the gauge's prefix, so only the GAUGES type filter can keep it out of the answer
  // checked at the end.
  introspect::GetOrCreateTelemetryCounter("jsonrpc-chain.counter")->Inc(1);
  const std::string session = CreateSession();
  const std::string filter = R"({"filter":{"prefix":"jsonrpc_chain:","types":["GAUGES"]}})";
  CommandOutput refused =
      Call("com.tuvora.peldor.telemetry", "get", "--session " + session, filter);
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.out, HasSubstr("com.tuvora.dwix.std.errors.unauthorized"));

  mgmt_.Rest().Grant("alice", "Global.Diagnostics");
  CommandOutput answered =
      Call("com.tuvora.peldor.telemetry", "get", "--session " + session, filter);
  EXPECT_EQ(answered.status, 0) << answered.out;
  EXPECT_THAT(answered.out, HasSubstr("\"jsonrpc_chain:gauge\""));
  EXPECT_THAT(answered.out, Not(HasSubstr("jsonrpc_chain:counter")));
}

}  // namespace
}  // namespace peldor::jsonrpc
