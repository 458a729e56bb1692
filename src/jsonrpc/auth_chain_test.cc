// The request chain as SetupDWIX wires it, with the shipped metadata file, against the stand-in
// management server (token exchange, key set, privilege checks): schemes, sessions and
// privileges, called through the test client as a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "base/clock/clock.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"
#include "introspect/telemetry.h"
#include "jsonrpc/server.h"
#include "jsonrpc/server_test_util.h"
#include "testing/dwix/test_interface.h"
#include "testing/mgmt_server.h"
#include "testing/saml_assertion.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The implementation behind the metrics service of these tests; its calls show whether a call
// got past the filters.
std::shared_ptr<testing::dwix::TestInterface>& Metrics() {
  static auto* metrics = new std::shared_ptr<testing::dwix::TestInterface>();
  return *metrics;
}

std::shared_ptr<dwixruntime::core::ApiInterface> MetricsService(const ServiceInputs&) {
  return Metrics();
}

constexpr std::array kMetricsTable{
    ServiceRow{.id = "com.tuvora.peldor.metrics", .construct = &MetricsService}};

class AuthChainTest : public ::testing::Test {
 protected:
  explicit AuthChainTest(std::span<const ServiceRow> services = kMetricsTable) {
    mgmt_.Rest().SetAccount("svc", "pw");
    Metrics() = std::make_shared<testing::dwix::TestInterface>("com.tuvora.peldor.metrics");
    Metrics()->Define("list",
                      dwixruntime::data::NewStructDefinition("operation-input",
                                                             dwixruntime::data::FieldDefinitions{}),
                      std::make_shared<dwixruntime::data::VoidDefinition>());
    server_->Options.DwixAuthJsonPathUserOption = std::string(kShippedMetadata);
    server_->Services = services;
    server_->SamlOptions.queryDomainFunc = [](const base::Context&) -> base::Result<std::string> {
      return {"saltrim.local", {}};
    };
    HandlerConfiguration config = TestConfiguration();
    config.Sltsa = std::make_shared<const sltservices::SltSa>(
        sltservices::SltSa{"127.0.0.1", mgmt_.Port(), "svc", "pw"});
    EXPECT_FALSE(server_->SetupDWIX(base::Context::Background(), config));
    auto [address, err] = server_->HTTPListener();
    EXPECT_FALSE(err);
    url_ = "http://127.0.0.1:" + std::to_string(address ? address->port : 0) + "/";
    serving_ = std::make_unique<Serving>(*server_);

    // Every token exchange answers a token for "alice" that expires in an hour.
    const int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(
                            (base::SystemClock().Now() + std::chrono::hours(1)).time_since_epoch())
                            .count();
    mgmt_.Oidc().SetAccessToken(mgmt_.Oidc().Mint(
        "RS256", R"({"sub":"alice","group_names":["g1"],"exp":)" + std::to_string(exp) + "}"));
    bearer_ = dir_.Write("bearer.xml", testing::SamlAssertion({.subject = "alice@saltrim.local"}));
  }

  CommandOutput Call(const std::string& service, const std::string& operation,
                     const std::string& credentials = "", const std::string& input = "{}") {
    return DwixCall(service + " " + operation + " '" + input + "' --url " + url_ + " " +
                    credentials);
  }

  // A new session's id, opened with the bearer token.
  std::string CreateSession() {
    CommandOutput created = Call("com.tuvora.kivra.session", "create", "--bearer " + bearer_);
    EXPECT_EQ(created.status, 0) << created.out;
    const size_t open = created.out.find('"');
    const size_t close = created.out.find('"', open + 1);
    return open == std::string::npos ? "" : created.out.substr(open + 1, close - open - 1);
  }

  testing::TempDir dir_;
  testing::MgmtServer mgmt_;
  std::unique_ptr<Server> server_ = NewTestServer(dir_);
  std::unique_ptr<Serving> serving_;
  std::string url_;
  std::string bearer_;
};

TEST_F(AuthChainTest, AnOperationThatNeedsACallerRefusesCallsWithoutOrWithTheWrongScheme) {
  CommandOutput none = Call("com.tuvora.kivra.session", "get");
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.out, HasSubstr("com.tuvora.dwix.std.errors.unauthenticated"));
  EXPECT_THAT(none.out, HasSubstr("dwix.security.authentication.invalid"));

  CommandOutput wrong = Call("com.tuvora.kivra.session", "create", "--session 0123456789");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_THAT(wrong.out, HasSubstr("com.tuvora.dwix.std.errors.invalid_request"));
  EXPECT_THAT(wrong.out, HasSubstr("dwix.security.authentication.scheme"));
}

TEST_F(AuthChainTest, ASessionFromABearerTokenAuthenticatesLaterCallsUntilDeleted) {
  const std::string a = CreateSession();
  const std::string b = CreateSession();
  ASSERT_FALSE(a.empty());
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
  EXPECT_TRUE(Metrics()->Calls().empty());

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
  ServedServicesChainTest() : AuthChainTest(ServiceTable()) {}
};

TEST_F(ServedServicesChainTest, TelemetryAnswersACallerWithTheDiagnosticsPrivilege) {
  introspect::GetOrCreateTelemetryGauge("jsonrpc-chain.gauge")->Update(7);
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
