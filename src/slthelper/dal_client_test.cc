/*
 * Tests the SLT client against an in-process management server, a clock the tests advance by hand,
 * and captured logs and counters. Most cases obtain a client that is already logged in, disturb
 * the server's sessions, replies or accounts, make one call, and then compare the order and number
 * of requests the server saw with the counters and log lines. The fixtures build on one another:
 * password logins come first, then logins with a signed holder-of-key token, then logins with a
 * bearer token from an agent. Because the server's request record and the log accumulate over a
 * test, several cases take a count or a copy before the step they judge.
 */
#include "slthelper/dal_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/crypto/base64.h"
#include "base/crypto/x509.h"
#include "base/http/client/client.h"
#include "pnet/localhost.h"
#include "slthelper/connection_test_util.h"
#include "testing/mgmt_replies.h"
#include "testing/tls_ca.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/sts/signer.h"

namespace peldor::slthelper {
namespace {

using namespace std::chrono_literals;
namespace dal25 = torvane::dal25;
namespace types = torvane::dal25::types;

// A SAML assertion as the token service issues it: holder-of-key, bound to the certificate with
// DER bytes `der`, or bearer when `der` is empty. Attributes in single quotes, so the text
// travels in JSON unescaped.
std::string Assertion(std::string_view id, std::string_view der = {}) {
  const bool bearer = der.empty();
  std::string x = "<saml2:Assertion xmlns:saml2='urn:oasis:names:tc:SAML:2.0:assertion' ID='" +
                  std::string(id) +
                  "' IssueInstant='2023-07-01T09:05:03.120Z' Version='2.0'>"
                  "<saml2:Issuer>https://sso.peldor.test</saml2:Issuer><saml2:Subject>"
                  "<saml2:NameID Format='urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified'>"
                  "svc-peldor@local.test</saml2:NameID>"
                  "<saml2:SubjectConfirmation Method='urn:oasis:names:tc:SAML:2.0:cm:" +
                  (bearer ? "bearer" : "holder-of-key") + "'>";
  // Only a holder-of-key assertion names a certificate. A bearer assertion keeps an empty
  // confirmation, so whoever presents the text is accepted as the subject and no signature has to
  // match a key.
  if (!bearer) {
    x += "<saml2:SubjectConfirmationData><ds:KeyInfo xmlns:ds='http://www.w3.org/2000/09/xmldsig#'>"
         "<ds:X509Data><ds:X509Certificate>" +
         base::crypto::Base64Encode(base::crypto::StdEncoding, der) +
         "</ds:X509Certificate></ds:X509Data></ds:KeyInfo></saml2:SubjectConfirmationData>";
  }
  return x + "</saml2:SubjectConfirmation></saml2:Subject></saml2:Assertion>";
}

// A body of CurrentTime that holds no request.
struct NoRequestBody : dal25::methods::Body<types::CurrentTime, types::CurrentTimeResponse> {
  NoRequestBody() : Body("CurrentTime") {}
};

// Supplies one cheap call that needs a session. It goes through the wrapping Client_, which logs
// in again on a lost session, and not through the bare SOAP client inside it. The returned error
// is true when the call failed, so EXPECT_FALSE(CurrentTime(*c)) asserts success.
class DalClientTest : public ConnectionTest {
 protected:
  static base::Error CurrentTime(dalClient& c,
                                 const base::Context& ctx = base::Context::Background()) {
    return dal25::GetCurrentTime(ctx, *c.Client->Client_).err;
  }
};

TEST_F(DalClientTest, PasswordLoginWithTheDefaultTransportAndAProbeAfterTheIdleTime) {
  std::shared_ptr<dalClient> c = LoggedIn();
  ASSERT_NE(c, nullptr);
  const std::string text = log.Text();
  EXPECT_NE(LineOf(text, "SLT idleConnTimeout").find("\"Seconds\": 900"), std::string::npos)
      << text;
  const std::string config = LineOf(text, "dalClient config");
  for (const char* field : {"\"MaxConnsPerHost\": 100", "\"IdleConnTimeoutSecs\": 900",
                            "\"maxIdleConns\": 100", "\"KeepAliveSecs\": 180"}) {
    EXPECT_NE(config.find(field), std::string::npos) << field << " in " << config;
  }
  EXPECT_NE(LineOf(text, "Successfully created torvane client").find("\"Version\": \"7.0.3.0\""),
            std::string::npos);
  EXPECT_NE(LineOf(text, "Installed session keep-alive RoundTripper").find("\"interval/sec\": 600"),
            std::string::npos);
  EXPECT_EQ(text.find("pass\""), std::string::npos) << "the password is never logged";

  // The log lines above show only what was reported; these values are read from the transport the
  // SOAP client really uses. The connect timeout is checked here alone, since the config line is
  // not searched for it.
  const base::http::ClientConfig& transport =
      c->Client->Client_->SoapClient->DefaultTransport()->Config();
  EXPECT_EQ(transport.max_conns_per_host, 100);
  EXPECT_EQ(transport.max_idle_conns, 100);
  EXPECT_EQ(transport.idle_conn_timeout, 900s);
  EXPECT_EQ(transport.tcp_keepalive, 180s);
  EXPECT_EQ(transport.connect_timeout, 30s);

  auto logins = server.Requests("Login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(testing::MgmtArgument(logins[0].body, "userName"), "user");

  // The keep-alive's timer must already be waiting on the test clock before time moves. If the
  // clock advanced first, the timer would be set from the later time and the next 600 seconds
  // would be counted wrongly.
  clock.BlockUntilPending(1);
  // With an interval of 600 seconds, 599 must not cause a probe and one more second must. The two
  // steps pin the boundary from both sides.
  clock.Advance(599s);
  EXPECT_TRUE(server.Requests("CurrentTime").empty());
  clock.Advance(1s);
  // The probe is sent in the background once the timer fires, so its request is polled for instead
  // of being expected immediately after the advance.
  WaitUntil([&] { return !server.Requests("CurrentTime").empty(); });
}

TEST_F(DalClientTest, ConfiguredTransportSettingsAreKept) {
  Config config = PasswordConfig();
  // Four different values, so that two settings swapped on their way to the transport would show:
  // 7 connections per host, 11 seconds idle, 13 idle connections, 17 seconds of TCP keep-alive.
  config.DalClientCfg = {7, 11, 13, 17};
  auto [c, err] = newClient(base::Context::Background(), config, nullptr, clock);
  ASSERT_FALSE(err) << err.Text();
  const base::http::ClientConfig& transport =
      c->Client->Client_->SoapClient->DefaultTransport()->Config();
  EXPECT_EQ(transport.max_conns_per_host, 7);
  EXPECT_EQ(transport.idle_conn_timeout, 11s);
  EXPECT_EQ(transport.max_idle_conns, 13);
  EXPECT_EQ(transport.tcp_keepalive, 17s);
}

TEST_F(DalClientTest, ADroppedSessionIsLoggedInAgainAndTheRequestSentOnceMore) {
  std::shared_ptr<dalClient> c = LoggedIn();
  // The server forgets the session while the client still holds its cookie, so the client learns
  // of the loss only from the reply to its next request.
  server.DropSessions();
  EXPECT_FALSE(CurrentTime(*c));
  // The first two entries come from the initial login. The first CurrentTime meets the dropped
  // session, the second Login replaces it, and the last CurrentTime is the single repeat, which is
  // why the retry counter reads 1.
  EXPECT_EQ(Methods(), (std::vector<std::string>{"RetrieveServiceContent", "Login", "CurrentTime",
                                                 "Login", "CurrentTime"}));
  EXPECT_EQ(counters.retry->value(), 1);
  EXPECT_EQ(counters.loginError->value(), 0);
  EXPECT_NE(LineOf(log.Text(), "reloginRoundTripper attempting relogin")
                .find("\"req\": \"CurrentTimeBody\""),
            std::string::npos);
}

TEST_F(DalClientTest, ASecondNotAuthenticatedIsReturnedWithoutAnotherLogin) {
  std::shared_ptr<dalClient> c = LoggedIn();
  // The injected fault answers both the first request and its repeat, although the login between
  // them succeeds. The client must then give up: a loop that logged in on each such fault would
  // never end here.
  server.Inject("CurrentTime", testing::MgmtServer::NotAuthenticatedFault());
  base::Error err = CurrentTime(*c);
  ASSERT_TRUE(err);
  ASSERT_NE(err.As<dal25::soap::soapFaultError>(), nullptr) << err.Text();
  EXPECT_EQ(Methods(), (std::vector<std::string>{"RetrieveServiceContent", "Login", "CurrentTime",
                                                 "Login", "CurrentTime"}));
  EXPECT_EQ(counters.retry->value(), 1);
  EXPECT_NE(LineOf(log.Text(), "Invoke method failed"), "");
}

TEST_F(DalClientTest, AFailedReloginReturnsTheFirstError) {
  std::shared_ptr<dalClient> c = LoggedIn();
  server.DropSessions();
  // Changing the account after the first login makes only the re-login fail. The caller must get
  // the original session fault, which says what happened to its request, while the refused login
  // goes to the log and to the loginError counter. Without a new session there is no repeat, hence
  // one CurrentTime.
  server.SetAccount("user", "changed");
  base::Error err = CurrentTime(*c);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("The session is not authenticated."), std::string::npos) << err.Text();
  EXPECT_EQ(counters.loginError->value(), 1);
  EXPECT_NE(LineOf(log.Text(), "Failed to login to SLT").find("incorrect user name"),
            std::string::npos);
  EXPECT_EQ(server.Requests("CurrentTime").size(), 1u);
}

TEST_F(DalClientTest, OtherFailuresAreReturnedAtOnceWithoutALogin) {
  // One failure is a well-formed SOAP fault of another kind, the other a plain HTTP 503 with no
  // SOAP in it. Neither says that the session is lost, so a new login could not help.
  const struct {
    const char* name;
    testing::SoapReply reply;
  } cases[] = {
      {"NoPermission",
       testing::MgmtFault("Permission to perform this operation was denied.", "NoPermission")},
      {"503", {503, {}, "busy"}},
  };
  std::shared_ptr<dalClient> c = LoggedIn();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    server.Inject("CurrentTime", tc.reply);
    // Counted anew in each round, because the server's record still holds the requests of the
    // round before.
    const std::size_t logins = server.Requests("Login").size();
    const std::size_t sent = server.Requests("CurrentTime").size();
    EXPECT_TRUE(CurrentTime(*c));
    EXPECT_EQ(server.Requests("Login").size(), logins);
    EXPECT_EQ(server.Requests("CurrentTime").size(), sent + 1);
  }
  EXPECT_EQ(counters.retry->value(), 0);
}

TEST_F(DalClientTest, ABodyWithoutRequestIsRefusedUnsent) {
  std::shared_ptr<dalClient> c = LoggedIn();
  // Logging in has already sent requests, so the check is that this number does not grow. The
  // refusal has to come before anything is written to the connection.
  const std::size_t sent = server.Requests().size();
  NoRequestBody req;
  NoRequestBody res;
  base::Error err = c->Client->Client_->RoundTrip(base::Context::Background(), req, res);
  EXPECT_EQ(err.Text(), "Error: Bad input: request is nil");
  EXPECT_NE(LineOf(log.Text(), "Bad input: request is nil"), "");
  EXPECT_EQ(server.Requests().size(), sent);
}

TEST_F(DalClientTest, AWaitEndedByItsContextIsLoggedAtDebugOnly) {
  std::shared_ptr<dalClient> c = LoggedIn();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Cancelled before the call, so the wait fails at once and the test needs no timing.
  cancel();
  types::WaitForUpdatesEx wait;
  wait.This = {"PropertyCollector", "propertyCollector"};
  EXPECT_TRUE(dal25::methods::WaitForUpdatesEx(ctx, *c->Client->Client_, wait).err);
  // This copy is taken before CurrentTime runs below. That call writes the very "Invoke method
  // failed" line whose absence is asserted here.
  std::string text = log.Text();
  EXPECT_NE(LineOf(text, "WaitForUpdatesEx context timed out").find("DEBUG"), std::string::npos);
  EXPECT_EQ(LineOf(text, "Invoke method failed"), "");

  // The same ended context with an ordinary method is logged as a failure. The quieter treatment
  // therefore belongs to the wait, for which running out of time is a normal end, and not to ended
  // contexts in general.
  EXPECT_TRUE(CurrentTime(*c, ctx));
  EXPECT_NE(LineOf(log.Text(), "Invoke method failed").find("CurrentTimeBody"), std::string::npos);
}

TEST_F(DalClientTest, ConcurrentRequestsMeetingADroppedSessionLogInOneAtATime) {
  std::shared_ptr<dalClient> c = LoggedIn();
  server.DropSessions();
  // A slow login keeps the first re-login in progress while the other threads run into the dropped
  // session, so logins that were not serialized would overlap and raise the server's maximum above
  // 1.
  server.SetLoginDelay(20ms);
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (CurrentTime(*c)) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(server.MaxConcurrentLogins(), 1);
  // One login is the initial one and at least one follows the drop. The exact number depends on
  // how the eight threads interleave, so no upper limit is asserted.
  EXPECT_GE(server.Requests("Login").size(), 2u);

  auto soapClient = c->Client->Client_->SoapClient;
  // Every login hands out a session cookie. A newer one must replace the older in the jar; two
  // side by side would leave it open which session a request belongs to.
  int sessions = 0;
  for (const auto& cookie : soapClient->Jar()->Cookies(c->Endpoint().buffer())) {
    if (cookie.name == dal25::soap::SessionCookieName) ++sessions;
  }
  EXPECT_EQ(sessions, 1);
  // The session in the jar is valid: the SOAP client alone, without re-login, is served.
  EXPECT_FALSE(dal25::GetCurrentTime(base::Context::Background(), *soapClient).err);
}

TEST_F(DalClientTest, VerificationIsOffOnlyForLocalNamesAndLoopbackAddresses) {
  // The flag: exactly these names and addresses skip verification.
  for (const char* host : {"localhost", "localhost6", "127.0.0.1", "127.9.9.9", "::1"}) {
    EXPECT_TRUE(pnet::IsLocalhost(host)) << host;
  }
  // The comparison is case-sensitive. "LOCALHOST" may well resolve to the loopback address, but it
  // is not on the list and so keeps verification on.
  for (const char* host : {"LOCALHOST", "Localhost", "slt.example", "10.0.0.1"}) {
    EXPECT_FALSE(pnet::IsLocalhost(host)) << host;
  }

  // The effect, over loopback connections to the stand-in's test certificate.
  EXPECT_FALSE(
      newClient(base::Context::Background(), PasswordConfig("localhost"), nullptr, clock).err);
  EXPECT_FALSE(
      newClient(base::Context::Background(), PasswordConfig("127.0.0.1"), nullptr, clock).err);
  EXPECT_TRUE(
      newClient(base::Context::Background(), PasswordConfig("LOCALHOST"), nullptr, clock).err);

  // The name refused just above now succeeds with verification on, because the server's own CA is
  // given as a root. That shows the refusal came from the unknown issuer and not from the spelling
  // of the name or an unreachable port.
  const std::string url = "https://LOCALHOST:" + std::to_string(server.Port()) + "/sdk";
  auto [trusted, err] = createSelkaClient(base::Context::Background(), DalClientConfig{}, url,
                                          {ReadFile(server.CaFile())}, false);
  EXPECT_FALSE(err) << err.Text();
}

TEST_F(DalClientTest, CreationErrors) {
  const std::string url = server.Url();
  // An unreadable root certificate is an error even though the last argument turns verification
  // off, and it is found before the first request goes out.
  auto [c, err] = createSelkaClient(base::Context::Background(), DalClientConfig{}, url,
                                    {"not a certificate"}, true);
  EXPECT_EQ(err.Text(), "invalid trusted root CA");
  EXPECT_TRUE(server.Requests().empty());

  auto [bad, bad_err] =
      createSelkaClient(base::Context::Background(), DalClientConfig{}, "::bad url", {}, true);
  EXPECT_EQ(bad_err.Text(), "Invalid slt URL: ::bad url");

  // Without a version document the server answers 404. Creation then fails and passes on the HTTP
  // error, so no client is made with an unknown service version.
  server.SetServiceVersions("dal", std::nullopt);
  auto [noVersion, version_err] =
      createSelkaClient(base::Context::Background(), DalClientConfig{}, url, {}, true);
  EXPECT_EQ(version_err.Text(), "http.Get(/sdk/dalServiceVersions.xml): 404 Not Found");
  EXPECT_NE(LineOf(log.Text(), "Error setting latest Service version for dalClient"), "");
}

TEST_F(DalClientTest, TheSltUrlOfAHostAndPort) {
  // An IPv6 address needs brackets in a URL, since its own colons could not be told from the one
  // before the port.
  EXPECT_EQ(constructSltURL("::1", 443).value, "https://[::1]:443/sdk");
  EXPECT_EQ(constructSltURL("slt.example", 8443).value, "https://slt.example:8443/sdk");
  auto [url, err] = constructSltURL("a b", 443);
  EXPECT_TRUE(err);
  const std::string line =
      LineOf(log.Text(), "Failed to construct SLT endpoint URL for selka client");
  EXPECT_NE(line.find("\"hostname\": \"a b\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"path\": \"sdk\""), std::string::npos) << line;
  // 65536 is the first number above the range and -1 lies below it. Cut to 16 bits, 70000 would
  // turn into port 4464 and 65536 into 0, so the range must be checked on the full integer.
  for (int port : {70000, 65536, -1}) {
    EXPECT_TRUE(constructSltURL("slt.example", port).err) << port;
  }
  EXPECT_EQ(constructSltURL("slt.example", 70000).err.Text(),
            "the management server's port 70000 is not a port (1 to 65535)");
}

// Replaces the global function that logins call for a signer with one that issues a new
// certificate and token on each call and counts the calls. No token service is needed, and the
// count shows how often a login asked for a signer.
class TokenLoginTest : public DalClientTest {
 protected:
  void SetUp() override {
    DalClientTest::SetUp();
    saved_ = fnGetHoKSigner;
    fnGetHoKSigner =
        [this](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
      ++signers_;
      testing::LeafOptions options;
      options.rsa = true;
      options.client = true;
      testing::IssuedCert leaf = ca_.Issue(options);
      auto [pair, err] = base::crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
      if (err) return {nullptr, err};
      auto signer = std::make_shared<torvane::sts::Signer>();
      // The assertion embeds the same leaf certificate whose key pair signs the login.
      // Holder-of-key depends on this match: a token naming another certificate would not vouch
      // for the signature.
      signer->Token = Assertion("_assertion-1", leaf.der);
      signer->Certificate = std::make_shared<base::crypto::KeyPair>(std::move(pair));
      return {signer, {}};
    };
  }
  // The replacement captures this fixture, so the global must be put back before the fixture is
  // destroyed. Otherwise a later login would call into a dead object.
  void TearDown() override { fnGetHoKSigner = saved_; }

  std::atomic<int> signers_ = 0;

 private:
  getSignerFuncType saved_;
  testing::TestCa ca_;
};

TEST_F(TokenLoginTest, EachLoginSignsWithAFreshHolderOfKeyToken) {
  auto [c, err] = newClient(base::Context::Background(), TokenConfig(), nullptr, clock);
  ASSERT_FALSE(err) << err.Text();
  // One signer for the first login and a second after the drop: the re-login asks again and does
  // not reuse the earlier signer, whose token could have expired by then.
  EXPECT_EQ(signers_, 1);
  server.DropSessions();
  EXPECT_FALSE(CurrentTime(*c));
  EXPECT_EQ(signers_, 2);

  auto logins = server.Requests("LoginByToken");
  ASSERT_EQ(logins.size(), 2u);
  for (const auto& login : logins) {
    EXPECT_NE(login.body.find("_assertion-1"), std::string::npos);
    EXPECT_NE(login.body.find("SignatureValue"), std::string::npos);
  }
  EXPECT_TRUE(server.Requests("Login").empty());
}

TEST_F(TokenLoginTest, ASignerFailureIsALoginFailure) {
  // Overrides the fixture's replacement for this test only. TearDown still restores the function
  // saved in SetUp.
  fnGetHoKSigner = [](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
    return {nullptr, base::Error::New("token service down")};
  };
  auto [c, err] = newClient(base::Context::Background(), TokenConfig(), nullptr, clock);
  EXPECT_EQ(err.Text(), "token service down");
  EXPECT_EQ(counters.loginError->value(), 1);
  EXPECT_TRUE(server.Requests("LoginByToken").empty());
}

// Derives from the token fixture so that its counter can prove the holder-of-key signer is left
// alone when an agent provides the token.
class AgentPlatformTest : public TokenLoginTest {};

TEST_F(AgentPlatformTest, LoginCarriesTheAgentsTokenAsABearerAssertion) {
  const std::string token = Assertion("_agent-token-1");
  agent.Script("acquireSecurityToken",
               {testing::DiscoveryAgent::Answer{200, "{\"token\":\"" + token + "\"}"}});
  auto [c, err] = newClient(base::Context::Background(), AgentConfig(), Agent(), clock);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(signers_, 0);
  auto logins = server.Requests("LoginByToken");
  ASSERT_EQ(logins.size(), 1u);
  // The token must arrive unchanged, and the next check finds no signature beside it. A bearer
  // assertion names no certificate, so there is no key to sign with.
  EXPECT_NE(logins[0].body.find(token), std::string::npos) << logins[0].body;
  EXPECT_EQ(logins[0].body.find("SignatureValue"), std::string::npos);
  auto asked = agent.Requests("acquireSecurityToken");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query.count("tokenRole"), 0u);
}

TEST_F(AgentPlatformTest, AnAgentFailureIsCountedAsATokenAndALoginError) {
  agent.Script("acquireSecurityToken", {testing::DiscoveryAgent::Answer{500, ""}});
  auto [c, err] = newClient(base::Context::Background(), AgentConfig(), Agent(), clock);
  EXPECT_TRUE(err);
  EXPECT_EQ(counters.samlToken->value(), 1);
  EXPECT_EQ(counters.loginError->value(), 1);
  EXPECT_TRUE(server.Requests("LoginByToken").empty());
}

TEST_F(DalClientTest, TheSessionCookieAfterLoginOnly) {
  auto [fresh, err] =
      createSelkaClient(base::Context::Background(), DalClientConfig{}, server.Url(), {}, true);
  ASSERT_FALSE(err) << err.Text();
  // A client that was created but never logged in has no cookie, which is an ordinary state: the
  // result is empty and the invalidCookie counter stays at 0. Only the null client further down
  // raises it.
  EXPECT_EQ(getCookie(fresh.get(), *counters.telemetry), "");
  EXPECT_EQ(counters.invalidCookie->value(), 0);

  std::shared_ptr<dalClient> c = LoggedIn();
  auto kept = c->Client->SessionManager.KeptSession();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(getCookie(c.get(), *counters.telemetry), kept->Key);
  EXPECT_EQ(counters.invalidCookie->value(), 0);

  EXPECT_EQ(getCookie(nullptr, *counters.telemetry), "");
  EXPECT_EQ(counters.invalidCookie->value(), 1);
  EXPECT_NE(LineOf(log.Text(), "Did not find a valid client to login and fetch session cookie"),
            "");
  EXPECT_EQ(log.Text().find(kept->Key), std::string::npos) << "the cookie is never logged";
}

TEST_F(DalClientTest, LogoutWithAnEndedContextStillLogsOut) {
  std::shared_ptr<dalClient> c = LoggedIn();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The context has ended before logout is called. The Logout request must be sent all the same,
  // or the session would stay open on the server after its client is gone.
  cancel();
  logout(ctx, *c);
  EXPECT_EQ(server.Requests("Logout").size(), 1u);
  EXPECT_NE(LineOf(log.Text(), "Successfully logged out from SLT"), "");
}

TEST_F(DalClientTest, LogoutDuringAProbeThatLogsInAgainReturns) {
  std::shared_ptr<dalClient> c = LoggedIn();
  server.DropSessions();
  server.SetLoginDelay(300ms);
  clock.BlockUntilPending(1);
  clock.Advance(sessionIdleTime);
  // The first login is the fixture's. A second one at the server means that the keep-alive's probe
  // has met the dropped session and is held in the 300 ms login, which is the moment at which
  // logout has to start.
  WaitUntil([&] { return server.Requests("Login").size() == 2; });

  // Logout and a probe in mid-login both deal with the same session. The limit of 60 seconds is
  // far above the login delay, and exactly one Logout must still reach the server.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 60s);
  logout(ctx, *c);
  cancel();
  EXPECT_EQ(server.Requests("Logout").size(), 1u);
  EXPECT_NE(LineOf(log.Text(), "Successfully logged out from SLT"), "");
}

}  // namespace
}  // namespace peldor::slthelper
