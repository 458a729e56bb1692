// Privilege checks against the stand-in's privilege service: the request body, grants and
// denials, a server that does not answer in time, and the privilege of each kind of access.
#include "sltservices/authorizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/http/client/client.h"
#include "plogger/log_capture.h"
#include "sltservices/errors.h"
#include "sltservices/logger.h"
#include "sltservices/test_support.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::sltservices {
namespace {

using ::testing::HasSubstr;
using testing::SoapReply;
using testing::SoapRequest;

using peldor::testing::kCtx;

// Each test gets its own server and its own telemetry name. Gauges are registered by name and the
// first owner of a name keeps them, so a shared name would carry counts from one test into the
// next and break the exact values expected below.
class AuthorizerTest : public ::testing::Test {
 protected:
  // The account has to exist before the first check, because the authorizer's client logs in as
  // "svc" only when that check is made.
  AuthorizerTest() {
    name_ = UniqueTelemetryName("authz");
    server_.Rest().SetAccount("svc", "pw");
  }
  // The client is named with the suffix ".authz", so its session gauges sit under
  // "<name>.authz.sltservices." and stay apart from the authorizer's own under
  // "<name>.sltservices.", which Gauge reads.
  SltsaAuthorizer NewAuthorizer(SltsaAuthorizerConfig config = {}) {
    return SltsaAuthorizer(NewBasicAuthClient(name_ + ".authz", "127.0.0.1", server_.Port(),
                                              [](const base::Context&) {
                                                return Credentials{"svc", "pw"};
                                              }),
                           name_, config);
  }
  // Only requests on the privilege path are returned. The login that precedes the first check goes
  // to another path, so one check counts as one entry.
  std::vector<SoapRequest> Checks() { return server_.Rest().Requests(kPrivilegePath); }
  std::string Gauge(std::string_view metric) const {
    return MetricText(name_ + ".sltservices." + std::string(metric));
  }

  testing::MgmtServer server_;
  std::string name_;
};

TEST_F(AuthorizerTest, RequestBodyAndGrant) {
  server_.Rest().Grant("u", "Peldor.QueryAny");
  SltsaAuthorizer authorizer = NewAuthorizer();
  plogger::LogCapture log(Loggers());
  // The missing group list must reach the body as null. The second check below passes an empty
  // list, which must stay distinct and arrive as [].
  auto [granted, err] = authorizer.HasQueryAnyPermission(kCtx, "u", std::nullopt);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(granted);
  ASSERT_EQ(Checks().size(), 1u);
  EXPECT_EQ(Checks()[0].query, "~action=batch-has-privileges");
  EXPECT_EQ(
      Checks()[0].body,
      R"({"query_spec":{"resource_id":[{"type":"PermissionFolder","id":"global-permission"}],)"
      R"("user_name":"u","group_name":null},"privilege_ids":["Peldor.QueryAny"]})");
  EXPECT_THAT(log.Text(), HasSubstr("Requesting authz svc"));
  EXPECT_THAT(log.Text(), HasSubstr(R"(["Peldor.QueryAny"])"));

  // Nothing was granted to "v". A refusal is a plain false without an error, and it moves the
  // counter of denials but not that of failed requests.
  auto [denied, denied_err] =
      authorizer.HasQueryAnyPermission(kCtx, "v", std::vector<std::string>{});
  EXPECT_FALSE(denied_err);
  EXPECT_FALSE(denied);
  EXPECT_THAT(Checks()[1].body, HasSubstr(R"("user_name":"v","group_name":[]})"));
  EXPECT_THAT(log.Text(), HasSubstr("Privilege check returned negative"));
  EXPECT_EQ(Gauge("privilege-check-failed"), "1");
  EXPECT_EQ(Gauge("authz-request-failed"), "0");
}

TEST_F(AuthorizerTest, GrantedOnlyWhenEveryAnswerIsTrue) {
  SltsaAuthorizer authorizer = NewAuthorizer();
  const std::vector<std::string> privileges = {"System.View", "Peldor.Settings"};
  const std::vector<std::string> groups = {"admins", "ops"};
  struct Case {
    const char* answer;
    bool granted;
  } cases[] = {
      {R"({"value":[true,true]})", true},
      {R"({"value":[true,false]})", false},
      {R"({"value":[]})", false},
      {R"({"value":[true,null]})", false},
  };
  // Counted from the table, so the gauge is compared with 3 for the four cases here and follows
  // when a case is added.
  int denials = 0;
  for (const Case& c : cases) {
    // Two privileges are asked for in each round, so the empty array is an answer that vouches for
    // neither. It must deny, although no element in it is false; null must not pass for true
    // either.
    server_.Rest().Inject(std::string(kPrivilegePath), {200, {}, c.answer});
    auto [granted, err] = authorizer.CheckPrivilege(
        kCtx, "u", groups, {GlobalPermission(), {"Folder", "group-d1"}}, privileges);
    EXPECT_FALSE(err) << c.answer;
    EXPECT_EQ(granted, c.granted) << c.answer;
    denials += c.granted ? 0 : 1;
  }
  // The match begins at the second resource and runs to the end of the body, which pins the order
  // of resources, groups and privileges to the order of the arguments.
  EXPECT_THAT(
      Checks().back().body,
      HasSubstr(
          R"({"type":"Folder","id":"group-d1"}],"user_name":"u",)"
          R"("group_name":["admins","ops"]},"privilege_ids":["System.View","Peldor.Settings"]})"));
  EXPECT_EQ(Gauge("privilege-check-failed"), std::to_string(denials));
}

// A failed request gives false together with an error, so a caller can tell it from a denial. The
// counters keep the same distinction: one failed request, no denial.
TEST_F(AuthorizerTest, FailedRequestIsAnError) {
  SltsaAuthorizer authorizer = NewAuthorizer();
  server_.Rest().Inject(std::string(kPrivilegePath), {500, {}, "{}"});
  plogger::LogCapture log(Loggers());
  auto [granted, err] = authorizer.HasHealthPermission(kCtx, "u", std::nullopt);
  EXPECT_FALSE(granted);
  EXPECT_TRUE(IsHTTPStatus(err, 500)) << err.Text();
  EXPECT_THAT(log.Text(), HasSubstr("Request to authz service failed"));
  EXPECT_EQ(Gauge("authz-request-failed"), "1");
  EXPECT_EQ(Gauge("privilege-check-failed"), "0");
}

TEST_F(AuthorizerTest, ServerThatDoesNotAnswerInTimeFailsTheCheck) {
  // The server outlives this body and its handler thread may still be waking when the body
  // returns, so the gate is owned by the handler, not by the body's stack.
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
  };
  auto gate = std::make_shared<Gate>();
  // Only the privilege path is held back. The login is still answered, so the time limit runs out
  // on the check itself.
  server_.Rest().Respond(std::string(kPrivilegePath), [gate](const SoapRequest&) -> SoapReply {
    std::unique_lock lock(gate->mu);
    // The predicate covers spurious wakeups and also a release that comes before the handler
    // starts to wait.
    gate->cv.wait(lock, [&] { return gate->released; });
    return {200, {}, R"({"value":[true]})"};
  });
  SltsaAuthorizer authorizer =
      NewAuthorizer({.permissionCheckTimeout = std::chrono::milliseconds(200)});
  auto [granted, err] = authorizer.HasTelemetryPermission(kCtx, "u", std::nullopt);
  {
    // The flag changes under the mutex so that the handler cannot test it, miss the notification
    // and then sleep for good. The release comes before the expectations, so the handler is let go
    // whatever they find.
    std::lock_guard lock(gate->mu);
    gate->released = true;
  }
  gate->cv.notify_all();
  EXPECT_FALSE(granted);
  EXPECT_EQ(base::http::KindOf(err), base::http::FailureKind::kTimeout) << err.Text();
  EXPECT_EQ(Gauge("authz-request-failed"), "1");
}

// Each privilege is granted for its own round alone. A method that asked for a different one would
// be denied, as well as showing the wrong name in the body.
TEST_F(AuthorizerTest, EachKindOfAccessAsksItsPrivilege) {
  using Method = base::Result<bool> (SltsaAuthorizer::*)(const base::Context&, const std::string&,
                                                         const GroupList&);
  struct Case {
    Method method;
    const char* privilege;
  } cases[] = {
      {&SltsaAuthorizer::HasCollectAnyPermission, "Peldor.CollectAny"},
      {&SltsaAuthorizer::HasConfigEditPermission, "Peldor.Settings"},
      {&SltsaAuthorizer::HasConfigViewPermission, "System.View"},
      {&SltsaAuthorizer::HasDiscoveryPermission, "System.View"},
      {&SltsaAuthorizer::HasHealthPermission, "Global.Health"},
      {&SltsaAuthorizer::HasQueryAnyPermission, "Peldor.QueryAny"},
      {&SltsaAuthorizer::HasTelemetryPermission, "Global.Diagnostics"},
  };
  SltsaAuthorizer authorizer = NewAuthorizer();
  for (const Case& c : cases) {
    server_.Rest().Grant("u", c.privilege);
    auto [granted, err] = (authorizer.*c.method)(kCtx, "u", std::nullopt);
    EXPECT_FALSE(err) << c.privilege;
    EXPECT_TRUE(granted) << c.privilege;
    EXPECT_THAT(Checks().back().body,
                HasSubstr(std::string(R"("privilege_ids":[")") + c.privilege + "\"]}"));
    // Taking the grant back matters most for "System.View", which two methods share: the second
    // must not pass on what the first left behind.
    server_.Rest().Grant("u", c.privilege, false);
  }
  // Seven methods give seven requests, so no method asks twice.
  EXPECT_EQ(Checks().size(), std::size(cases));
}

}  // namespace
}  // namespace peldor::sltservices
