// Holder-of-key calls through the framework's JSON-RPC handler, its request-signature verifier
// and the authentication filter over the three handlers: the handler never sees a request whose
// signature does not verify.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/dwix/authn_handlers.h"
#include "auth/dwix/handlers_fixture_test_util.h"
#include "dwixruntime/protocol/server/handler.h"
#include "dwixruntime/protocol/server/handler_test_util.h"
#include "dwixruntime/security/json_sso_verifier.h"
#include "dwixruntime/security/saml_fixtures_test_util.h"

namespace peldor::auth::dwix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using SignedRequestsTest = HandlersFixture;

// Sends the altered request first, while the records of handlers, token exchanges and provider
// calls are still empty, then a correctly signed one to show that the same route does lead to the
// handlers.
TEST_F(SignedRequestsTest, AHolderOfKeyCallWithABadSignatureNeverReachesTheHandlers) {
  IssueTokens();
  AuthenticationChain chain = NewChain();
  ASSERT_NE(chain.filter, nullptr);
  const auto& handlers = chain.handlers;
  const auto& provider = chain.provider;
  auto jsonRpc = dwixruntime::protocol::server::NewJsonRpcHandler(chain.filter);
  // This step checks the signature ahead of the authentication filter; without it the altered
  // request would go on to the handlers.
  jsonRpc->AddRequestPreProcessor(std::make_shared<dwixruntime::security::JSONSsoVerifier>());
  std::string url;
  auto httpServer = dwixruntime::protocol::server::LoopbackHandler::Serve(jsonRpc, url);
  base::http::ClientConfig config;
  // A proxy set in the environment could otherwise divert the request from the loopback server.
  config.proxy_from_environment = false;
  auto client = base::http::NewClient(config);
  auto post = [&](std::string body) {
    base::http::ClientRequest request;
    request.method = "POST";
    request.url = url;
    request.body = std::move(body);
    request.header.Set("Content-Type", "application/json");
    auto [response, postErr] = client->Do(base::Context::Background(), request);
    // A refused request still gets an HTTP response, with the refusal in its body, so a transport
    // error is a failure in either case.
    EXPECT_FALSE(postErr) << postErr.Text();
    return response.body;
  };

  dwixruntime::security::RsaSigner signer;
  std::string tampered = signer.SignedRequest("RS256", EVP_sha256());
  // Swaps the space for an underscore, 11 characters for 11, so the JSON stays well formed and
  // only the signature no longer fits.
  tampered.replace(tampered.find("hello world"), 11, "hello_world");
  EXPECT_THAT(post(tampered), HasSubstr("Invalid Request"));
  for (const auto& handler : handlers) EXPECT_THAT(handler->Outcomes(), IsEmpty());
  EXPECT_THAT(server_.Oidc().Exchanges(), IsEmpty());
  EXPECT_THAT(provider->Calls(), IsEmpty());

  // The same call signed as sent is decided by the holder-of-key handler.
  post(signer.SignedRequest("RS256", EVP_sha256()));
  // The handlers are asked in order until one yields an identity: the first declines, the second
  // accepts, and the third is not asked.
  EXPECT_THAT(handlers[0]->Outcomes(), ElementsAre("declined"));
  EXPECT_THAT(handlers[1]->Outcomes(), ElementsAre("identity"));
  EXPECT_THAT(handlers[2]->Outcomes(), IsEmpty());
  // The single exchange belongs to the second request, as the list was still empty after the
  // first.
  EXPECT_EQ(server_.Oidc().Exchanges().size(), 1u);
  EXPECT_EQ(provider->Calls().size(), 1u);
}

}  // namespace
}  // namespace peldor::auth::dwix
