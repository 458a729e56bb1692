// The three authentication handlers against the stand-in management server and a session store:
// which calls each acts on, the SAML and session steps, their refusals and their log lines.
#include "auth/dwix/authn_handlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "auth/dwix/handlers_fixture_test_util.h"
#include "auth/dwix/logger.h"
#include "plogger/log_capture.h"
#include "util/sessionmanager/session.h"

namespace peldor::auth::dwix {
namespace {

using namespace std::chrono_literals;
using dwixruntime::security::SAML_BEARER_SCHEME_ID;
using dwixruntime::security::SAML_HOK_SCHEME_ID;
using dwixruntime::security::SESSION_SCHEME_ID;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using AuthnHandlersTest = HandlersFixture;

// Sends three calls through one filter and reads from the handlers' outcome lists which of them
// were asked. The lists keep growing from call to call, so each check covers the earlier calls
// too.
TEST_F(AuthnHandlersTest, TheFilterLetsEachCallBeDecidedByItsSchemesHandler) {
  IssueTokens();
  auto [sessionID, createErr] = store_->Create(
      base::Context::Background(), auth::NewPrincipal("bob", {"ops"}), clock_.Now() + 1h);
  ASSERT_FALSE(createErr);

  AuthenticationChain chain = NewChain();
  ASSERT_NE(chain.filter, nullptr);
  auto& bearer = chain.handlers[0];
  auto& hok = chain.handlers[1];
  auto& session = chain.handlers[2];
  auto& provider = chain.provider;
  // Service, operation and input are the same for each call; only the security context decides
  // what happens.
  auto invoke = [&](std::shared_ptr<dwixruntime::core::SecurityContext> sc) {
    return chain.filter->Invoke("svc", "void", dwixruntime::data::NewStructValue("operation-input"),
                                Call(std::move(sc)));
  };

  // The session handler is last in the chain, so the two SAML handlers have to decline before it
  // is asked.
  auto bySession = invoke(Wire(SESSION_SCHEME_ID, {{"sessionId", sessionID}}));
  EXPECT_FALSE(bySession.Error());
  EXPECT_THAT(bearer->Outcomes(), ElementsAre("declined"));
  EXPECT_THAT(hok->Outcomes(), ElementsAre("declined"));
  EXPECT_THAT(session->Outcomes(), ElementsAre("identity"));
  ASSERT_EQ(provider->Calls().size(), 1u);
  // The filter hands the identity on in the security context under "authnIdentity", which is where
  // the provider finds it.
  auto identity = dwixruntime::security::AsUserIdentity(
      provider->Calls()[0].ctx->SecurityContext()->Property("authnIdentity"));
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->UserName(), "bob");
  EXPECT_THAT(identity->Groups(), ElementsAre("ops"));

  // The bearer handler is asked first and settles both of these calls, one with an identity and
  // one with a refusal for the missing token, so the lists of the other two must not grow.
  invoke(Wire(SAML_BEARER_SCHEME_ID, {{"samlToken", std::string(kCallerToken)}}));
  invoke(Wire(SAML_BEARER_SCHEME_ID));
  EXPECT_THAT(bearer->Outcomes(), ElementsAre("declined", "identity", "refused"));
  EXPECT_THAT(hok->Outcomes(), ElementsAre("declined"));
  EXPECT_THAT(session->Outcomes(), ElementsAre("identity"));
  // The refused call stops at the filter: of three calls, two reach the provider.
  EXPECT_EQ(provider->Calls().size(), 2u);
}

TEST_F(AuthnHandlersTest, EveryHandlerDeclinesASchemeThatIsNotText) {
  const std::vector<std::shared_ptr<dwixruntime::security::AuthenticationHandler>> handlers = {
      Bearer(), HolderOfKey(), SessionHandler()};
  // The array holds the real session scheme id as its only element, so a handler that looked
  // inside the value, or turned it into text loosely, would claim the call and fail the test.
  const base::json::Value notText[] = {
      base::json::Value::Number("1"),
      base::json::Value::Array({base::json::Value::String(std::string(SESSION_SCHEME_ID))}),
      base::json::Value::Bool(true)};
  for (const auto& handler : handlers) {
    for (const base::json::Value& scheme : notText) {
      auto sc = dwixruntime::core::NewSecurityContextImpl();
      sc->SetProperty("schemeId", dwixruntime::core::WireProperty(scheme));
      // Both credentials are set, so that a decline can only come from the scheme and not from a
      // missing property.
      sc->SetProperty("samlToken", dwixruntime::core::WireProperty(base::json::Value::String("t")));
      sc->SetProperty("sessionId", dwixruntime::core::WireProperty(base::json::Value::String("s")));
      auto [identity, err] = handler->Authenticate(sc);
      EXPECT_EQ(identity, nullptr) << handler->SupportedScheme();
      EXPECT_FALSE(err) << handler->SupportedScheme();
    }
    // A context with no scheme at all has to be declined in the same way, without an error.
    auto [identity, err] = handler->Authenticate(dwixruntime::core::NewSecurityContextImpl());
    EXPECT_EQ(identity, nullptr);
    EXPECT_FALSE(err);
  }
  EXPECT_THAT(server_.Rest().Requests(), IsEmpty());
}

TEST_F(AuthnHandlersTest, ASAMLCallWithoutATokenIsRefusedWithoutAskingTheServer) {
  plogger::LogCapture log(Loggers());
  // Both SAML handlers run the same steps, so each is taken through the same checks under its own
  // scheme.
  for (const auto& [handler, scheme] :
       std::vector<std::pair<std::shared_ptr<samlTokenAuthnHandler>, std::string_view>>{
           {Bearer(), SAML_BEARER_SCHEME_ID}, {HolderOfKey(), SAML_HOK_SCHEME_ID}}) {
    auto sc = Wire(scheme);
    // The property exists but holds a number, which counts as missing because the handler accepts
    // text only.
    sc->SetProperty("samlToken", dwixruntime::core::WireProperty(base::json::Value::Number("7")));
    auto [identity, err] = handler->Authenticate(sc);
    EXPECT_EQ(identity, nullptr);
    EXPECT_EQ(RefusalOf(err), (Refusal{"com.tuvora.peldor.security_context_missing_property",
                                       {{"property", "samlToken"}}}));
    // Here the property is absent altogether, and the refusal names it just the same.
    EXPECT_EQ(RefusalOf(handler->Authenticate(Wire(scheme)).err).args.at("property"), "samlToken");
  }
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("SAML Token Authentication failed; security context lacks expected "
                              "string property"),
                    HasSubstr(R"("api": "dWIX")"), HasSubstr(R"("property": "samlToken")")));
  // No REST request and no key fetch means that the refusal came before the authenticator had
  // contacted the server.
  EXPECT_THAT(server_.Rest().Requests(), IsEmpty());
  EXPECT_THAT(server_.Oidc().JwksRequests(), IsEmpty());
}

TEST_F(AuthnHandlersTest, ATokenTheExchangeRefusesFailsTheCall) {
  // The server answers the token exchange with status 500, so the failure comes from the
  // authenticator and not from the handler's own checks.
  server_.Oidc().SetExchangeReply(peldor::testing::SoapReply{500, {}, "invalid token"});
  plogger::LogCapture log(Loggers());
  auto sc = Wire(SAML_HOK_SCHEME_ID, {{"samlToken", std::string(kCallerToken)}});
  auto [identity, err] = HolderOfKey()->Authenticate(sc);
  EXPECT_EQ(identity, nullptr);
  EXPECT_EQ(RefusalOf(err), (Refusal{"com.tuvora.peldor.saml_authentication_failed", {}}));
  // The expiry is stored only on success, so this context must not have one.
  EXPECT_FALSE(tokenExpirationTime(*sc));
  // Exactly one exchange: the call got as far as the server and was not tried again.
  EXPECT_EQ(server_.Oidc().Exchanges().size(), 1u);
  // The log line has to carry the cause of the failure, but not the user name with its domain.
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("SAML Token Authentication failed"), HasSubstr(R"("api": "dWIX")"),
                    HasSubstr(R"("error": ")"), Not(HasSubstr("alice@saltrim.local"))));
}

TEST_F(AuthnHandlersTest, AnAuthenticationThatOutlastsTheLimitFailsTheCall) {
  IssueTokens();
  // The exchange needs the service's own login to the management server first: it hangs.
  constexpr std::string_view kLogin = "/rest/com/tuvora/kivra/session";
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The reply holds its own copy of the shared future and blocks until release is set, which keeps
  // the login unanswered for as long as the handler is waiting.
  server_.Rest().Respond(std::string(kLogin), [released](const peldor::testing::SoapRequest&) {
    released.wait();
    return peldor::testing::SoapReply{503, {}, "late"};
  });
  // The limit must leave room for the key fetch that comes before the login, even on a loaded
  // machine: the login then hangs until the limit, so it is the limit that ends the call.
  auto handler = Bearer({.authenticationTimeout = 2s});
  auto [identity, err] = handler->Authenticate(
      Wire(SAML_BEARER_SCHEME_ID, {{"samlToken", std::string(kCallerToken)}}));
  // Frees the blocked reply, which would otherwise wait forever. The handler has already returned
  // by now, so the late 503 can't be what failed the call.
  release.set_value();
  EXPECT_EQ(identity, nullptr);
  EXPECT_EQ(RefusalOf(err), (Refusal{"com.tuvora.peldor.saml_authentication_failed", {}}));
  // One login and no exchange show that the call was stuck at the login, neither failing before it
  // nor getting past it.
  EXPECT_EQ(server_.Rest().Requests(kLogin).size(), 1u);
  EXPECT_THAT(server_.Oidc().Exchanges(), IsEmpty());
}

TEST_F(AuthnHandlersTest, AValidTokenGivesTheIdentityAndItsExpiry) {
  // The expiry of the issued token, kept to compare with what the handlers write into the security
  // context.
  const base::Time expiry = IssueTokens();
  plogger::LogCapture log(Loggers());
  for (const auto& [handler, scheme] :
       std::vector<std::pair<std::shared_ptr<samlTokenAuthnHandler>, std::string_view>>{
           {Bearer(), SAML_BEARER_SCHEME_ID}, {HolderOfKey(), SAML_HOK_SCHEME_ID}}) {
    auto sc = Wire(scheme, {{"samlToken", std::string(kCallerToken)}});
    auto [identity, err] = handler->Authenticate(sc);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->UserName(), "alice");
    // The identity is built from the user name and groups alone, so no domain is expected.
    EXPECT_EQ(identity->Domain(), std::nullopt);
    EXPECT_THAT(identity->Groups(), ElementsAre("g1", "g2"));
    EXPECT_EQ(tokenExpirationTime(*sc), expiry);
    EXPECT_EQ(handler->SupportedScheme(), scheme);
  }
  EXPECT_THAT(log.Text(), AllOf(HasSubstr("SAML Token Authentication succeeded"),
                                HasSubstr(R"("api": "dWIX")"), HasSubstr(R"("user": "alice")")));
  // A SAML token is an XML Assertion element, so this word in the log would mean that the token
  // itself had been written there.
  EXPECT_THAT(log.Text(), Not(HasSubstr("Assertion")));
  // One exchange for each of the two handlers, although both were given the same token.
  ASSERT_EQ(server_.Oidc().Exchanges().size(), 2u);
}

TEST_F(AuthnHandlersTest, SessionIdsAreLookedUpAndNeverLogged) {
  // The session has no groups and ends one hour from the fixture clock's present time, which the
  // last part of the test relies on.
  auto [sessionID, createErr] =
      store_->Create(base::Context::Background(), auth::NewPrincipal("bob", {}), clock_.Now() + 1h);
  ASSERT_FALSE(createErr);
  auto handler = SessionHandler();
  EXPECT_EQ(handler->SupportedScheme(), SESSION_SCHEME_ID);
  plogger::LogCapture log(Loggers());

  auto [identity, err] = handler->Authenticate(Wire(SESSION_SCHEME_ID, {{"sessionId", sessionID}}));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(identity->UserName(), "bob");
  EXPECT_THAT(identity->Groups(), IsEmpty());
  EXPECT_EQ(identity->Domain(), std::nullopt);
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Session Authentication succeeded"), HasSubstr(R"("user": "bob")")));

  // The scheme is the handler's own but the id is missing, so the call is refused and not
  // declined.
  auto noId = Wire(SESSION_SCHEME_ID);
  EXPECT_EQ(RefusalOf(handler->Authenticate(noId).err),
            (Refusal{"com.tuvora.peldor.security_context_missing_property",
                     {{"property", "sessionId"}}}));
  // The session handler leaves the token expiry alone; only the SAML handlers write it.
  EXPECT_FALSE(tokenExpirationTime(*noId));
  EXPECT_THAT(log.Text(), HasSubstr("Session Authentication failed; security context lacks "
                                    "expected string property"));

  // As long as a real id, so that the lookup fails because no such session exists and not because
  // of the length.
  const std::string unknown(sessionID.size(), 'A');
  EXPECT_EQ(RefusalOf(handler->Authenticate(Wire(SESSION_SCHEME_ID, {{"sessionId", unknown}})).err),
            (Refusal{"com.tuvora.peldor.session_authentication_failed", {}}));
  // Two hours go past the one-hour lifetime, so the id that was accepted above is now refused with
  // the same message id as the unknown one.
  clock_.Advance(2h);
  EXPECT_EQ(
      RefusalOf(handler->Authenticate(Wire(SESSION_SCHEME_ID, {{"sessionId", sessionID}})).err).id,
      "com.tuvora.peldor.session_authentication_failed");
  // Both failed ids have to be traceable by their fingerprints, while neither may appear in the
  // log as it stands. The capture also covers the successful call, so the valid id must not have
  // been logged there either.
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Session Authentication failed"), HasSubstr(R"("api": "dWIX")"),
                    HasSubstr(util::sessionmanager::Fingerprint(unknown)),
                    HasSubstr(util::sessionmanager::Fingerprint(sessionID)),
                    Not(HasSubstr(sessionID)), Not(HasSubstr(unknown))));
}

}  // namespace
}  // namespace peldor::auth::dwix
