#include "sltdiscoveryagent/client/slt_discovery_agent_client.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/openapi/api_error.h"
#include "testing/discovery_agent.h"

namespace peldor::sltdiscoveryagent::client {
namespace {

using Answer = testing::DiscoveryAgent::Answer;
using Query = std::map<std::string, std::string>;

base::Error Basic(base::openapi::ClientRequest& request) {
  request.header.Set("Authorization", "Basic cGVsZG9yLWFnZW50Og==");  // "peldor-agent:"
  return {};
}

class ClientTest : public ::testing::Test {
 protected:
  testing::DiscoveryAgent agent;
  std::shared_ptr<SLTDiscoveryAgent> client = NewHTTPClientWithConfig(
      TransportConfig{agent.HostPort(), std::string(DefaultBasePath), DefaultSchemes()});

  testing::DiscoveryAgent::Request Only(std::string_view operation) {
    auto requests = agent.Requests(operation);
    EXPECT_EQ(requests.size(), 1u) << operation;
    return requests.empty() ? testing::DiscoveryAgent::Request{} : requests.front();
  }
};

TEST_F(ClientTest, SuccessWithAnEmptyBodyGivesEmptyModels) {
  agent.Script("getSaltrimById", {Answer{200, ""}});
  auto [saltrim, err] = client->RegisteredSaltrims->GetSaltrimByID(
      registered_saltrims::GetSaltrimByIDParams().WithID("abc"), Basic);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(saltrim.Payload, models::Saltrim{});
  EXPECT_EQ(Only("getSaltrimById").path, std::string(DefaultBasePath) + "/registered-saltrims/abc");

  agent.Script("acquireSecurityToken", {Answer{200, "{}"}});
  auto [token, tokenErr] = client->RegisteredSaltrims->AcquireSecurityToken(
      registered_saltrims::AcquireSecurityTokenParams().WithID("abc").WithTokenType("kxq"), Basic);
  ASSERT_FALSE(tokenErr) << tokenErr.Text();
  EXPECT_EQ(token.Payload.Token, "");
}

TEST_F(ClientTest, ListedFailuresCarryTheirRecords) {
  agent.Script("getSaltrimTrustedRoots",
               {Answer{401, "", {{"WWW-Authenticate", "Basic"}}},
                Answer{401, "", {{"WWW_Authenticate", "Basic realm=x"}}},
                Answer{400, R"({"code":4,"message":"bad id","status":400})"}});
  auto params = registered_saltrims::GetSaltrimTrustedRootsParams().WithID("abc");
  for (const char* want : {"", "Basic realm=x"}) {
    auto [_, err] = client->RegisteredSaltrims->GetSaltrimTrustedRoots(params, Basic);
    const auto* unauthorized = err.As<registered_saltrims::GetSaltrimTrustedRootsUnauthorized>();
    ASSERT_NE(unauthorized, nullptr) << err.Text();
    EXPECT_EQ(unauthorized->WWWAuthenticate, want);
    EXPECT_EQ(
        err.Text(),
        "[GET /registered-saltrims/{id}/trusted-roots][401] getSaltrimTrustedRootsUnauthorized ");
  }
  auto [_, err] = client->RegisteredSaltrims->GetSaltrimTrustedRoots(params, Basic);
  const auto* badRequest = err.As<registered_saltrims::GetSaltrimTrustedRootsBadRequest>();
  ASSERT_NE(badRequest, nullptr) << err.Text();
  EXPECT_EQ(badRequest->Payload.Message, "bad id");
  EXPECT_EQ(err.Text(),
            "[GET /registered-saltrims/{id}/trusted-roots][400] getSaltrimTrustedRootsBadRequest  "
            R"({"code":4,"message":"bad id","status":400})");
}

TEST_F(ClientTest, StatusesAnOperationDoesNotListGiveTheApiError) {
  agent.Script("listSaltrims", {Answer{400, R"({"code":1,"message":"m","status":400})"}});
  agent.Script("getLiveness", {Answer{503, "\"down\""}});
  auto [list, listErr] = client->RegisteredSaltrims->ListSaltrims(std::nullopt, Basic);
  auto [liveness, livenessErr] = client->Liveness->GetLiveness(std::nullopt, nullptr);
  for (const auto& [err, status] : {std::pair{listErr, 400}, std::pair{livenessErr, 503}}) {
    const base::openapi::APIError* api = err.As<base::openapi::APIError>();
    ASSERT_NE(api, nullptr) << err.Text();
    EXPECT_EQ(api->Code, status);
    EXPECT_EQ(api->OperationName, base::openapi::kUnlistedStatus);
  }
}

TEST_F(ClientTest, ParametersAreWrittenByTheirRules) {
  // Without a record the defaults of the description apply (and no id, which the agent refuses).
  auto [hostToken, hostErr] = client->QbxHosts->AcquireHostToken(std::nullopt, Basic);
  EXPECT_NE(hostErr.As<q_b_x_hosts::AcquireHostTokenBadRequest>(), nullptr) << hostErr.Text();
  auto hostRequest = Only("acquireHostToken");
  EXPECT_EQ(hostRequest.path_params.at("tokenType"), "jwt");
  EXPECT_EQ(hostRequest.query, (Query{{"tokenFormat", "tokenText"}, {"tokenRole", "readonly"}}));

  // A record carries exactly what was set: a present but empty role is left out.
  auto [token, tokenErr] = client->RegisteredSaltrims->AcquireSecurityToken(
      registered_saltrims::AcquireSecurityTokenParams()
          .WithID("abc")
          .WithTokenType("saltrim")
          .WithTokenRole(""),
      Basic);
  ASSERT_FALSE(tokenErr) << tokenErr.Text();
  EXPECT_EQ(token.Payload.Token, "saltrim-token");
  EXPECT_TRUE(Only("acquireSecurityToken").query.empty());

  auto [thumbprint, thumbErr] =
      client->Saltrim->GetThumbprint(saltrim::GetThumbprintParams().WithHostnameOrIP("h1"), Basic);
  ASSERT_FALSE(thumbErr) << thumbErr.Text();
  EXPECT_EQ(Only("getThumbprint").query, (Query{{"hostnameOrIp", "h1"}, {"port", "0"}}));
  auto [_, emptyErr] = client->Saltrim->GetThumbprint(saltrim::GetThumbprintParams(), Basic);
  ASSERT_FALSE(emptyErr) << emptyErr.Text();
  EXPECT_EQ(agent.Requests("getThumbprint").back().query, (Query{{"port", "0"}}));
}

TEST_F(ClientTest, BodiesGoAsJsonAndCreatedIsTheSuccessOfRegistration) {
  models::SaltrimInfoToRegister info;
  info.HostnameOrIP = "slt.local";
  info.Port = 443;
  auto [created, err] = client->RegisteredSaltrims->RegisterNewSaltrim(
      registered_saltrims::RegisterNewSaltrimParams().WithSaltrimInfo(info), Basic);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(created.Payload.GUID, "abc");
  EXPECT_EQ(created.ErrorText(),
            R"([POST /registered-saltrims][201] registerNewSaltrimCreated  {"guid":"abc"})");
  auto request = Only("registerNewSaltrim");
  EXPECT_EQ(request.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(request.body, R"({"adminPassword":null,"adminUserName":null,"kxqAccount":null,)"
                          R"("hostnameOrIp":"slt.local","port":443,"trustedThumbprint":null})");

  auto [_, precheckErr] =
      client->Saltrim->Precheck(saltrim::PrecheckParams().WithSaltrimInfo(std::nullopt), Basic);
  ASSERT_FALSE(precheckErr) << precheckErr.Text();
  EXPECT_EQ(Only("precheck").body, "");
}

TEST_F(ClientTest, ReplacingAGroupsTransportMovesItsCalls) {
  testing::DiscoveryAgent other;
  client->Readiness->SetTransport(
      base::openapi::New(other.HostPort(), std::string(DefaultBasePath)));
  auto [ready, err] = client->Readiness->GetReadiness(std::nullopt, nullptr);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ready.Payload, "ready");
  EXPECT_TRUE(agent.Requests().empty());
  EXPECT_EQ(other.Requests("getReadiness").size(), 1u);
}

TEST(DefaultClientTest, UsesTheDefaultHostBasePathAndScheme) {
  const base::openapi::Runtime& runtime = *Default().Transport;
  EXPECT_EQ(runtime.Host, "localhost");
  EXPECT_EQ(runtime.BasePath, "/agents/slt-discovery-agent/api/v1");
  EXPECT_EQ(runtime.Schemes, std::vector<std::string>{"http"});
}

}  // namespace
}  // namespace peldor::sltdiscoveryagent::client
