// Filling the table: with authentication bypassed, and the entries that need the management
// server.
#include "auth/rest/rest_auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "auth/rest/handler_instances.h"
#include "auth/rest/logger.h"
#include "base/http/status_error.h"
#include "plogger/log_capture.h"
#include "testing/mgmt_server.h"

namespace peldor::auth::rest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::Context kCtx = base::Context::Background();

// Empties the table when the test ends, so its clients are gone before the server they talk to:
// a server waits for the connections its clients keep open.
struct ClearedHandlersAtEnd {
  ~ClearedHandlersAtEnd() { Handlers() = {}; }
};

TEST(RestAuthTest, BypassAcceptsEveryoneAndLeavesLoginAndLogoutUnset) {
  ClearedHandlersAtEnd cleared;
  plogger::LogCapture log(Loggers());
  InstantiateAPIAuthHandlers(kCtx, std::make_shared<sltservices::SltSa>(), true);
  EXPECT_THAT(log.Text(), HasSubstr("Bypass auth requested"));

  auto [basic, basicErr] = Handlers().BasicAuth("alice", "anything");
  EXPECT_FALSE(basicErr);
  ASSERT_NE(basic, nullptr);
  EXPECT_EQ(basic->UserName(), "alice");
  EXPECT_THAT(basic->GroupNames(), IsEmpty());
  for (const TokenAuthFunc& scheme : {Handlers().SAMLTokenAuth, Handlers().SessionAuth}) {
    auto [principal, err] = scheme("not-a-token");
    EXPECT_FALSE(err);
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(principal->UserName(), "");
    EXPECT_THAT(principal->GroupNames(), IsEmpty());
  }
  base::http::Header header;
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    EXPECT_FALSE(Handlers().Authorizer(Request{kCtx, method, "/stats/config/../x", header}, basic));
  }
  EXPECT_FALSE(Handlers().LoginHandler);
  EXPECT_FALSE(Handlers().LogoutHandler);
}

TEST(RestAuthTest, WithoutBypassBasicAndAuthorizerAskTheManagementServer) {
  testing::MgmtServer server;
  server.Rest().SetAccount("alice", "pw");
  auto sltsa = std::make_shared<sltservices::SltSa>(
      sltservices::SltSa{"127.0.0.1", server.Port(), "alice", "pw"});
  ClearedHandlersAtEnd cleared;
  plogger::LogCapture log(Loggers());
  InstantiateAPIAuthHandlers(kCtx, sltsa, false);
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Bypass auth requested")));

  auto [principal, err] = Handlers().BasicAuth("alice", "wrong");
  EXPECT_EQ(base::http::StatusOf(err), 401);
  base::http::Header header;
  base::Error refused = Handlers().Authorizer(Request{kCtx, "GET", "/stats/counters", header},
                                              NewPrincipal("alice", {}));
  EXPECT_EQ(base::http::StatusOf(refused), 403);
}

}  // namespace
}  // namespace peldor::auth::rest
