#include "slthelper/sltda_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "plogger/log_capture.h"
#include "slthelper/logger.h"
#include "slthelper/sltda_test_util.h"
#include "testing/discovery_agent.h"

namespace peldor::slthelper {
namespace {

using namespace std::chrono_literals;
using Answer = testing::DiscoveryAgent::Answer;
using Query = std::map<std::string, std::string>;

const std::string kBase = "/agents/slt-discovery-agent/api/v1";

// Sets (or, for none, unsets) environment variables for one test and puts them back after.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::map<std::string, std::optional<std::string>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      Set(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

 private:
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string FullRecord() {
  return R"({"endpointUrl":"https://slt.local/sdk","hostnameOrIp":"slt.local","id":"abc",)"
         R"("port":443,"trustedThumbprint":{}})";
}

testing::DiscoveryAgentOptions Expecting(std::string sessionId) {
  testing::DiscoveryAgentOptions options;
  options.password = std::move(sessionId);
  return options;
}

class SltdaClientTest : public ::testing::Test {
 protected:
  testing::DiscoveryAgent agent{Expecting("s3cr3t")};
  plogger::LogCapture log{Loggers()};
  base::FakeClock clock;

  // The process environment of the agent platform, pointing at the stand-in.
  ScopedEnv Environment(std::optional<std::string> sessionId = "s3cr3t") {
    return ScopedEnv({{"GW_BASE_URL", "https://" + agent.HostPort() + "/some/path?q=1"},
                      {"SLT_ID", "abc"},
                      {"AGENT_SESSION_ID", std::move(sessionId)}});
  }

  // Builds the client on another thread, moving the fake clock one interval each time the
  // client waits to retry, `retries` times.
  base::Result<std::shared_ptr<sltdaClient>> BuildWithRetries(int retries) {
    Config config;
    config.SLTDAAPIRetryIntervalSecs = 1;
    auto built = std::async(std::launch::async, [&] {
      return newSltdaClient(base::Context::Background(), config, clock);
    });
    for (int i = 0; i < retries; ++i) {
      clock.BlockUntilPending(1);
      clock.Advance(1s);
    }
    return built.get();
  }

  // A client for the stand-in without fetching the registration first.
  std::shared_ptr<sltdaClient> ClientFor(const std::string& hostPort) {
    return sltdaClientFor(hostPort, clock);
  }
};

TEST_F(SltdaClientTest, AsksThePlainHttpAgentWithBasicAuthentication) {
  ScopedEnv env = Environment();
  auto [client, err] = newSltdaClient(base::Context::Background(), Config{}, clock);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(client->sltInfo.HostnameOrIP, "127.0.0.1");
  EXPECT_EQ(client->sltInfo.EndpointURL, "https://127.0.0.1:443/sdk");
  EXPECT_EQ(client->apiRetryInterval, 30s);

  auto requests = agent.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, kBase + "/registered-saltrims/abc");
  EXPECT_TRUE(requests[0].query.empty());
  EXPECT_EQ(requests[0].header.Get("Accept"), "application/json");
  // base64("peldor-agent:s3cr3t")
  EXPECT_EQ(requests[0].header.Get("Authorization"), "Basic cGVsZG9yLWFnZW50OnMzY3IzdA==");

  EXPECT_EQ(client->getSltSAMLToken(base::Context::Background(), "").value, "saltrim-token");
  EXPECT_EQ(client->getKXQToken(base::Context::Background()).value, "kxq-token");
  const std::string text = log.Text();
  EXPECT_NE(text.find("SLT-discovery agent client configuration: "), std::string::npos);
  EXPECT_NE(text.find("Successfully fetched sltInfo from slt-discovery agent"), std::string::npos);
  for (const char* secret :
       {"s3cr3t", "cGVsZG9yLWFnZW50OnMzY3IzdA", "saltrim-token", "kxq-token"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SltdaClientTest, AnUnsetSessionIdStillSendsTheUserAndTheColon) {
  testing::DiscoveryAgent open{Expecting("")};
  ScopedEnv env({{"GW_BASE_URL", "http://" + open.HostPort()},
                 {"SLT_ID", "abc"},
                 {"AGENT_SESSION_ID", std::nullopt}});
  auto [client, err] = newSltdaClient(base::Context::Background(), Config{}, clock);
  ASSERT_FALSE(err) << err.Text();
  // base64("peldor-agent:")
  EXPECT_EQ(open.Requests().at(0).header.Get("Authorization"), "Basic cGVsZG9yLWFnZW50Og==");
}

TEST_F(SltdaClientTest, ConstructionNeedsTheGatewayAndTheRegistrationId) {
  struct Case {
    std::optional<std::string> gw;
    std::optional<std::string> sltId;
    std::string want;  // the start of the error
  };
  const std::string agentUrl = "http://" + agent.HostPort();
  const Case cases[] = {
      {agentUrl, "", "environment variable SLT_ID does not exist"},
      {agentUrl, std::nullopt, "environment variable SLT_ID does not exist"},
      {"", "", "environment variable GW_BASE_URL does not exist"},
      {std::nullopt, "abc", "environment variable GW_BASE_URL does not exist"},
      {"gateway:8080", "abc", "environment variable GW_BASE_URL names no host: \"gateway:8080\""},
      {"http://[::1", "abc", "parse \"http://[::1\": "},
  };
  for (const Case& c : cases) {
    ScopedEnv env({{"GW_BASE_URL", c.gw}, {"SLT_ID", c.sltId}});
    auto [client, err] = newSltdaClient(base::Context::Background(), Config{}, clock);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(err.Text().substr(0, c.want.size()), c.want) << err.Text();
  }
  EXPECT_TRUE(agent.Requests().empty());
}

TEST_F(SltdaClientTest, TheRegistrationIsRetriedUntilItArrivesWhole) {
  ScopedEnv env = Environment();
  agent.Script("getSaltrimById", {Answer{500, ""}, Answer{500, ""}, Answer{500, ""},
                                  Answer{200, R"({"endpointUrl":"https://slt.local/sdk"})"},
                                  Answer{200, FullRecord()}});
  auto [client, err] = BuildWithRetries(4);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(client->sltInfo.HostnameOrIP, "slt.local");
  EXPECT_EQ(agent.Requests("getSaltrimById").size(), 5u);

  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "Error occurred while invoking get saltrim by ID SLTDA API"), 3u);
  EXPECT_EQ(Count(text, "response status code does not match any response statuses"), 3u);
  EXPECT_EQ(Count(text, "Obtained nil SLT details from SLTDA"), 1u);
  EXPECT_EQ(Count(text, "slt_info_result"), 1u);
  EXPECT_EQ(Count(text, "Retrying SLTDA API to fetch SLT details"), 4u);
}

TEST_F(SltdaClientTest, ConstructionEndsWithTheContext) {
  ScopedEnv env = Environment();
  agent.Script("getSaltrimById", {Answer{401, ""}});
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto built = std::async(std::launch::async, [&] { return newSltdaClient(ctx, Config{}, clock); });
  clock.BlockUntilPending(1);
  cancel();
  auto [client, err] = built.get();
  EXPECT_EQ(client, nullptr);
  EXPECT_EQ(err, base::Canceled);
  EXPECT_EQ(Count(log.Text(), "Stopping retry of Get SLT payload SLTDA API"), 1u);
}

TEST_F(SltdaClientTest, TrustedRootsArePassedOnAsSent) {
  auto client = ClientFor(agent.HostPort());
  agent.Script("getSaltrimTrustedRoots",
               {Answer{200, R"({"certificates":[],"crls":[]})"},
                Answer{200, R"({"certificates":["-----BEGIN CERTIFICATE-----\nA\n"],"crls":[]})"}});
  EXPECT_TRUE(client->getTrustedRoots(base::Context::Background()).empty());
  EXPECT_EQ(client->getTrustedRoots(base::Context::Background()),
            std::vector<std::string>{"-----BEGIN CERTIFICATE-----\nA\n"});
  EXPECT_EQ(agent.Requests("getSaltrimTrustedRoots").size(), 2u);
  EXPECT_EQ(Count(log.Text(), "Retrying SLTDA API to fetch SLT TrustedRoots"), 0u);
}

TEST_F(SltdaClientTest, TrustedRootsGiveUpWhenTheContextEndsWhileTheAgentIsDown) {
  std::string deadHostPort;
  {
    testing::DiscoveryAgent gone;
    deadHostPort = gone.HostPort();
  }
  auto client = ClientFor(deadHostPort);
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto roots = std::async(std::launch::async, [&] { return client->getTrustedRoots(ctx); });
  clock.BlockUntilPending(1);
  clock.Advance(1s);
  clock.BlockUntilPending(1);
  cancel();
  EXPECT_TRUE(roots.get().empty());
  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "Failed to get trusted roots from Slt discovery agent"), 2u);
  EXPECT_EQ(Count(text, "Stopping retry of SLT getTrustedRoots SLTDA API"), 1u);
}

TEST_F(SltdaClientTest, TokensAskForTheirTypeAndTheRoleOnlyWhenGiven) {
  auto client = ClientFor(agent.HostPort());
  const base::Context bg;
  EXPECT_EQ(client->getSltSAMLToken(bg, "").value, "saltrim-token");
  EXPECT_EQ(client->getSltSAMLToken(bg, "peldor-admin").value, "saltrim-token-peldor-admin");
  auto saml = agent.Requests("acquireSecurityToken");
  ASSERT_EQ(saml.size(), 2u);
  EXPECT_EQ(saml[0].path, kBase + "/registered-saltrims/abc/token/saltrim");
  EXPECT_EQ(saml[0].query, Query{});
  EXPECT_EQ(saml[1].query, (Query{{"tokenRole", "peldor-admin"}}));

  EXPECT_EQ(client->getQbxiJWTToken(bg, "h1", "").value, "jwt-token-h1");
  EXPECT_EQ(client->getQbxiJWTToken(bg, "h 2", "peldor-admin").value, "jwt-token-h 2-peldor-admin");
  auto jwt = agent.Requests("acquireHostToken");
  ASSERT_EQ(jwt.size(), 2u);
  EXPECT_EQ(jwt[0].path, kBase + "/registered-saltrims/abc/hosts/h1/token/jwt");
  EXPECT_EQ(jwt[0].query, Query{});
  EXPECT_EQ(jwt[1].path_params.at("name"), "h 2");
  EXPECT_EQ(jwt[1].query, (Query{{"tokenRole", "peldor-admin"}}));
}

TEST_F(SltdaClientTest, TokenFailuresAreLoggedOnceAndNotRetried) {
  auto client = ClientFor(agent.HostPort());
  const base::Context bg;
  agent.Script("acquireSecurityToken", {Answer{401, ""}, Answer{200, "{}"}});
  auto [token, err] = client->getKXQToken(bg);
  EXPECT_EQ(token, "");
  EXPECT_EQ(err.Text(),
            "[GET /registered-saltrims/{id}/token/{tokenType}][401] "
            "acquireSecurityTokenUnauthorized ");
  EXPECT_EQ(agent.Requests("acquireSecurityToken").size(), 1u);
  EXPECT_EQ(Count(log.Text(), "Failed to get KXQ token from Slt discovery agent"), 1u);

  auto [empty, emptyErr] = client->getKXQToken(bg);
  EXPECT_FALSE(emptyErr) << emptyErr.Text();
  EXPECT_EQ(empty, "");

  agent.Script("acquireSecurityToken", {Answer{400, R"({"code":1,"message":"no","status":400})"}});
  EXPECT_TRUE(client->getSltSAMLToken(bg, "").err);
  EXPECT_EQ(Count(log.Text(), "Failed to get Slt SAML token from Slt discovery agent"), 1u);

  agent.Script("acquireHostToken", {Answer{401, ""}});
  EXPECT_TRUE(client->getQbxiJWTToken(bg, "h1", "").err);
  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "Failed to get JWT token from Slt discovery agent"), 1u);
  EXPECT_NE(text.find(R"("qbxiName": "h1")"), std::string::npos) << text;
}

}  // namespace
}  // namespace peldor::slthelper
