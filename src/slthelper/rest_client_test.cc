// The REST sessions of the appliance helper against the stand-in management server and the
// stand-in discovery agent.
#include "slthelper/rest_client.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "slthelper/connection_test_util.h"
#include "testing/background.h"

namespace peldor::slthelper {
namespace {

using namespace std::chrono_literals;
using testing::DiscoveryAgent;

using peldor::testing::kCtx;
constexpr std::string_view kSessionPath = "/rest/com/tuvora/kivra/session";
constexpr std::string_view kDefaultAgentToken = "saltrim-token-peldor-admin";

class RestClientTest : public ConnectionTest {
 protected:
  // Password login in the agent platform.
  Config AgentPasswordConfig() {
    Config config = PasswordConfig();
    config.RuntimeEnv = "OrlakAgentPlatform";
    return config;
  }

  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failure
  // therefore does not stop the test here, and callers check the pointer before using it.
  std::shared_ptr<restClient> New(const Config& config) {
    auto [rc, err] = newRestClient(kCtx, config, Agent());
    EXPECT_FALSE(err) << err.Text();
    return rc;
  }

  // Counts attempts, not successes: a refused login is listed too.
  std::vector<testing::SoapRequest> Logins() { return server.Rest().Requests(kSessionPath); }

  std::vector<DiscoveryAgent::Request> TokenRequests() const {
    return agent.Requests("acquireSecurityToken");
  }
};

TEST_F(RestClientTest, ANamedUserLogsInWithPasswordOnASmallTransport) {
  std::shared_ptr<restClient> rc = New(AgentPasswordConfig());
  ASSERT_NE(rc, nullptr);
  // Building the client opens no session; the first login comes with createSession.
  EXPECT_TRUE(Logins().empty());

  const base::http::ClientConfig& t = rc->client->Client_->DefaultTransport()->Config();
  EXPECT_EQ(t.max_conns_per_host, 2);
  EXPECT_EQ(t.max_idle_conns, 1);
  EXPECT_EQ(t.idle_conn_timeout, 60s);
  // Not among the four REST settings, which cover the two connection limits, the idle time and the
  // keep-alive.
  EXPECT_EQ(t.connect_timeout, 30s);
  EXPECT_EQ(t.tcp_keepalive, 30s);
  EXPECT_EQ(rc->client->Client_->URL().path(), "/rest");
  EXPECT_NE(LineOf(log.Text(), "dalClient config").find("\"MaxConnsPerHost\": 2"),
            std::string::npos);

  auto [id, err] = rc->createSession(kCtx);
  ASSERT_FALSE(err) << err.Text();
  // Comparing the whole set shows both that the returned id is the one the server opened and that
  // no other session was made.
  EXPECT_EQ(server.Rest().Sessions(), std::set<std::string>{id});
  ASSERT_EQ(Logins().size(), 1u);
  // Searching backwards from position 0 can match only at the front, so a result of 0 means the
  // header begins with "Basic ".
  EXPECT_EQ(Logins()[0].header.Get("Authorization").rfind("Basic ", 0), 0u);
  EXPECT_TRUE(TokenRequests().empty());
}

TEST_F(RestClientTest, WithoutAUserTheAgentsAdminTokenSignsTheLogin) {
  server.Rest().AcceptBearerToken(std::string(kDefaultAgentToken));
  std::shared_ptr<restClient> rc = New(AgentConfig());
  ASSERT_NE(rc, nullptr);
  EXPECT_FALSE(rc->getCredentialsFunc);

  auto [first, first_err] = rc->createSession(kCtx);
  ASSERT_FALSE(first_err) << first_err.Text();
  // Logs in again instead of handing out the first session, hence the two different ids below.
  auto [second, second_err] = rc->createSession(kCtx);
  ASSERT_FALSE(second_err) << second_err.Text();

  EXPECT_NE(first, second);
  EXPECT_EQ(server.Rest().Sessions(), (std::set<std::string>{first, second}));
  EXPECT_EQ(server.Rest().Tokens(), (std::vector<std::string>(2, std::string(kDefaultAgentToken))));
  // The signer is kept: one token for both logins.
  ASSERT_EQ(TokenRequests().size(), 1u);
  EXPECT_EQ(TokenRequests()[0].query.at("tokenRole"), "peldor-admin");
  EXPECT_EQ(log.Text().find(first), std::string::npos);
}

// With no signer kept, "stale" is fetched and refused, then "fresh" is fetched and accepted: two
// token requests and two logins for a single createSession.
TEST_F(RestClientTest, AnUnauthorizedTokenLoginRenewsTheSignerOnce) {
  agent.Script("acquireSecurityToken",
               {{200, R"({"token":"stale"})"}, {200, R"({"token":"fresh"})"}});
  server.Rest().AcceptBearerToken("fresh");
  std::shared_ptr<restClient> rc = New(AgentConfig());
  ASSERT_NE(rc, nullptr);

  auto [id, err] = rc->createSession(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(server.Rest().Sessions(), std::set<std::string>{id});
  EXPECT_EQ(TokenRequests().size(), 2u);
  EXPECT_EQ(Logins().size(), 2u);
  EXPECT_NE(log.Text().find("Received Unauthorized error; retrying by renewing the signer"),
            std::string::npos);

  // The renewed signer is the one kept.
  ASSERT_FALSE(rc->createSession(kCtx).err);
  // This login went out with "fresh" directly. A count of 3 would mean that the renewal had not
  // been stored.
  EXPECT_EQ(TokenRequests().size(), 2u);
}

// No bearer token is registered with the server here, so the renewed one is refused like the
// first. The counts of two below show that the retry happens once and does not loop.
TEST_F(RestClientTest, ASecondRefusalIsReturnedAfterOneRenewal) {
  std::shared_ptr<restClient> rc = New(AgentConfig());
  ASSERT_NE(rc, nullptr);
  auto [id, err] = rc->createSession(kCtx);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("401 Unauthorized"), std::string::npos) << err.Text();
  EXPECT_EQ(TokenRequests().size(), 2u);
  EXPECT_EQ(Logins().size(), 2u);
  // The refusal must reach the log as well as the caller.
  EXPECT_NE(LineOf(log.Text(), "Error occurred while creating new session").find("401"),
            std::string::npos);
}

TEST_F(RestClientTest, AnAgentThatGivesNoTokenFailsTheSession) {
  agent.Script("acquireSecurityToken", {{500, R"({"code":500,"message":"down"})"}});
  std::shared_ptr<restClient> rc = New(AgentConfig());
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(rc->createSession(kCtx).err);
  // renewSigner fails while there is still nothing to sign with, so loginByToken returns before it
  // sends a login.
  EXPECT_TRUE(Logins().empty());
}

TEST_F(RestClientTest, LoginFailuresAndMissingIdsAreErrors) {
  Config config = AgentPasswordConfig();
  // Replaces the whole record, because the configuration holds it through a pointer to const.
  config.Sltsa = std::make_shared<sltservices::SltSa>(
      sltservices::SltSa{"127.0.0.1", server.Port(), "user", "not-the-password"});
  std::shared_ptr<restClient> wrong = New(config);
  ASSERT_NE(wrong, nullptr);
  EXPECT_TRUE(wrong->createSession(kCtx).err);
  EXPECT_EQ(log.Text().find("not-the-password"), std::string::npos);

  std::shared_ptr<restClient> rc = New(AgentPasswordConfig());
  ASSERT_NE(rc, nullptr);
  // The reply has status 200 but an empty value, so login reports no error and createSession's own
  // check of the id has to catch it.
  server.Rest().Inject(std::string(kSessionPath),
                       {200, {{"Content-Type", "application/json"}}, R"({"value":""})"});
  auto [id, err] = rc->createSession(kCtx);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "sessionID is empty");
  EXPECT_NE(LineOf(log.Text(), "sessionID is empty"), "");

  // With neither function set, login falls through both of its checks and fails without sending a
  // request.
  restClient nothing(rc->client, nullptr, nullptr);
  EXPECT_EQ(nothing.login(kCtx).Text(), "login details are unavailable");
}

// With the service content answered by a 500, creation has to give an error and no client at all,
// not one that would fail later at its first login.
TEST_F(RestClientTest, CreationFailuresComeBackUnchanged) {
  server.SetServiceVersions("dal", std::nullopt);
  server.Inject("RetrieveServiceContent", {500, {}, "broken"});
  auto [rc, err] = newRestClient(kCtx, AgentPasswordConfig(), Agent());
  EXPECT_EQ(rc, nullptr);
  EXPECT_TRUE(err);
}

}  // namespace
}  // namespace peldor::slthelper
