// Filling the table: with authentication bypassed, and with every entry asking the stand-in
// management server.
#include "auth/rest/rest_auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "auth/rest/handler_instances.h"
#include "auth/rest/logger.h"
#include "base/crypto/base64.h"
#include "base/http/status_error.h"
#include "plogger/log_capture.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::auth::rest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using peldor::testing::kCtx;

// Empties the table when the test ends, so its clients are gone before the server they talk to:
// a server waits for the connections its clients keep open.
struct ClearedHandlersAtEnd {
  // Assigning an empty table destroys the stored functions and whatever they alone still own.
  ~ClearedHandlersAtEnd() { Handlers() = {}; }
};

TEST(RestAuthTest, BypassAcceptsEveryoneAndLeavesLoginAndLogoutUnset) {
  ClearedHandlersAtEnd cleared;
  plogger::LogCapture log(Loggers());
  // A default `SltSa` is enough, because the bypass branch returns before reading it.
  InstantiateAPIAuthHandlers(kCtx, std::make_shared<sltservices::SltSa>(), true);
  EXPECT_THAT(log.Text(), HasSubstr("Bypass auth requested"));

  // Any password will do, and the name passed in comes back as the principal's.
  auto [basic, basicErr] = Handlers().BasicAuth("alice", "anything");
  EXPECT_FALSE(basicErr);
  ASSERT_NE(basic, nullptr);
  EXPECT_EQ(basic->UserName(), "alice");
  EXPECT_THAT(basic->GroupNames(), IsEmpty());
  // Both token schemes share one stub: whatever the value, it gives a principal with an empty name
  // and no groups, not a null one.
  for (const TokenAuthFunc& scheme : {Handlers().SAMLTokenAuth, Handlers().SessionAuth}) {
    auto [principal, err] = scheme("not-a-token");
    EXPECT_FALSE(err);
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(principal->UserName(), "");
    EXPECT_THAT(principal->GroupNames(), IsEmpty());
  }
  base::http::Header header;
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    // Writing methods and a path with ".." pass as well, since the bypass authoriser reads neither
    // the request nor the principal.
    EXPECT_FALSE(Handlers().Authorizer(Request{kCtx, method, "/stats/config/../x", header}, basic));
  }
  // An empty std::function converts to false, which is how the server can tell that it must not
  // call these two.
  EXPECT_FALSE(Handlers().LoginHandler);
  EXPECT_FALSE(Handlers().LogoutHandler);
}

TEST(RestAuthTest, WithoutBypassBasicAndAuthorizerAskTheManagementServer) {
  testing::MgmtServer server;
  server.Rest().SetAccount("alice", "pw");
  auto sltsa = std::make_shared<sltservices::SltSa>(
      sltservices::SltSa{"127.0.0.1", server.Port(), "alice", "pw"});
  // Declared after `server` and so destroyed before it, which is the order the clean-up needs.
  ClearedHandlersAtEnd cleared;
  plogger::LogCapture log(Loggers());
  InstantiateAPIAuthHandlers(kCtx, sltsa, false);
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Bypass auth requested")));

  // A wrong password for an existing account shows that the entry really asks the server: the
  // bypass stub would have accepted it.
  auto [principal, err] = Handlers().BasicAuth("alice", "wrong");
  EXPECT_EQ(base::http::StatusOf(err), 401);
  base::http::Header header;
  // This caller is known but not allowed, so the status is 403 and not the 401 of a failed
  // authentication.
  base::Error refused = Handlers().Authorizer(Request{kCtx, "GET", "/stats/counters", header},
                                              NewPrincipal("alice", {}));
  EXPECT_EQ(base::http::StatusOf(refused), 403);
}

// One session store behind login, session authentication and logout; the token's caller is
// the session's.
TEST(RestAuthTest, LoginWithASAMLTokenOpensASessionThatLogoutEnds) {
  testing::MgmtServer server;
  server.Rest().SetAccount("svc", "pw");
  server.Oidc().SetUser("alice@saltrim.local", {"admins"});
  auto sltsa = std::make_shared<sltservices::SltSa>(
      sltservices::SltSa{"127.0.0.1", server.Port(), "svc", "pw"});
  // The clock also judges the validity of the SAML key, so it starts at the real time and not at
  // the fake clock's own default.
  base::FakeClock clock(base::SystemClock().Now());
  Settings settings;
  settings.clock = &clock;
  // Replaces ssolib::QuerySystemDomainName, which would be used if this were left empty.
  settings.queryDomainFunc = [](const base::Context&) -> base::Result<std::string> {
    return {"saltrim.local", {}};
  };
  // Comes after `clock` as well as `server`: the table's functions keep a reference to the clock,
  // so they must go first.
  ClearedHandlersAtEnd cleared;
  InstantiateAPIAuthHandlers(kCtx, sltsa, false, settings);
  const HandlerInstances& h = Handlers();

  auto [caller, samlErr] =
      h.SAMLTokenAuth(base::crypto::Base64Encode(base::crypto::StdEncoding, "<saml2:Assertion/>"));
  ASSERT_FALSE(samlErr) << samlErr.Text();
  // An empty header suffices for login, which reads only the context of the request.
  base::http::Header none;
  Responder login = h.LoginHandler({Request{kCtx, "POST", "/stats/login", none}}, caller);
  ASSERT_EQ(login.Status, 200);
  ASSERT_TRUE(login.Payload);
  const std::string id = login.Payload->SessionID;

  auto [principal, sessionErr] = h.SessionAuth(id);
  ASSERT_FALSE(sessionErr) << sessionErr.Text();
  EXPECT_EQ(principal->UserName(), "alice@saltrim.local");
  EXPECT_THAT(principal->GroupNames(), ::testing::ElementsAre("admins"));

  base::http::Header header;
  // The header and the body must carry the same id, or logout answers 204 without deleting
  // anything.
  header.Set(kSessionIDHeader, id);
  Responder logout =
      h.LogoutHandler({Request{kCtx, "POST", "/stats/logout", header}, {id}}, principal);
  EXPECT_EQ(logout.Status, 204);
  // The function that accepted the id above now refuses it, so logout deleted from the very store
  // that session authentication reads.
  EXPECT_EQ(h.SessionAuth(id).err.Text(), "unauthenticated for Session");
}

}  // namespace
}  // namespace peldor::auth::rest
