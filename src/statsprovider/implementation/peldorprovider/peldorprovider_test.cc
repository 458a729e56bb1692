// The peer provider alone, with a data-stream client that records what it is asked: the
// arguments it needs, and that a stream is created only after the token is in the connector.
#include "statsprovider/implementation/peldorprovider/peldorprovider.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dwixruntime/core/security_context.h"
#include "dwixruntime/protocol/client/client_test_util.h"

namespace peldor::statsprovider::implementation::peldorprovider {
namespace {

using dwixruntime::protocol::client::ConnectorTo;
using dwixruntime::protocol::client::JsonRpcConnector;

// Answers the same token whatever the context, so finding "token-1" in the connector shows that
// the provider put it there.
class StaticAuth final : public AuthProvider {
 public:
  base::Result<SecurityContext> GetSecurityContext(const base::Context&) override {
    return {{"scheme", "token-1"}, {}};
  }
};

// Records each Create with the security context the connector held at that moment.
class RecordingClient final : public DataStreamClient {
 public:
  // contextKeys stays empty and token stays nullopt when the connector held no security context at
  // the time of Create, which is how a stream created too early would show up.
  struct Call {
    std::string clientId;
    std::optional<std::int64_t> buffer;
    std::vector<std::string> contextKeys;
    std::optional<std::string> token;
  };

  explicit RecordingClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector)
      : connector_(std::move(connector)) {}

  StreamHandler Create(std::string clientId, std::optional<std::int64_t> buffer) override {
    Call call{std::move(clientId), buffer, {}, std::nullopt};
    if (auto sc = connector_->SecurityContext()) {
      // The keys are recorded in the order the context lists them, and the test below compares
      // that order too: "samlToken" before "schemeId".
      for (const auto& [key, value] : sc->GetAllProperties()) call.contextKeys.push_back(key);
      call.token = dwixruntime::core::PropertyText(sc->Property("samlToken"));
    }
    calls.push_back(std::move(call));
    // An empty handler is enough, since the tests look only at the error of GetStream and at the
    // recorded calls.
    return {};
  }

  std::vector<Call> calls;

 private:
  std::shared_ptr<dwixruntime::protocol::client::Connector> connector_;
};

// Each case leaves out exactly one argument and keeps the other two valid, so a refusal can only
// come from the missing one. The nullptr given for the maker becomes an empty std::function.
TEST(PeldorProviderTest, NeedsAConnectorAnAuthenticationAndAMaker) {
  auto connector = ConnectorTo("https://127.0.0.1:1/stats");
  auto auth = std::make_shared<StaticAuth>();
  DataStreamClientMaker maker = [](auto c) { return std::make_shared<RecordingClient>(c); };
  struct Case {
    std::shared_ptr<JsonRpcConnector> connector;
    std::shared_ptr<AuthProvider> auth;
    DataStreamClientMaker maker;
  };
  for (const Case& c : {Case{nullptr, auth, maker}, Case{connector, nullptr, maker},
                        Case{connector, auth, nullptr}}) {
    auto [provider, err] = NewPeldorProvider(c.connector, c.auth, c.maker, true);
    EXPECT_EQ(provider, nullptr);
    EXPECT_EQ(err.Text(), "invalid arguments");
  }
}

TEST(PeldorProviderTest, StreamIsCreatedWithClientIdAndBufferAfterTheTokenIsInstalled) {
  auto connector = ConnectorTo("https://127.0.0.1:1/stats");
  // The maker fills this variable through its reference capture, which lets the test inspect the
  // very recorder the provider uses.
  std::shared_ptr<RecordingClient> client;
  auto [provider, err] = NewPeldorProvider(
      connector, std::make_shared<StaticAuth>(),
      [&](auto c) { return client = std::make_shared<RecordingClient>(c); }, true);
  ASSERT_FALSE(err) << err.Text();
  // Non-null before any GetStream call: the maker runs while the provider is being made, not at
  // the first stream.
  ASSERT_NE(client, nullptr);

  StreamSpec spec;
  spec.ClientId = "peldor_gateway_gw7";
  spec.Buffer = 500;
  // Create has no parameter for the interval; setting one shows that it does not disturb the call.
  spec.Interval = 20;
  ASSERT_FALSE(provider->GetStream(base::Context::Background(), nullptr, spec).err);
  // The second call must record nullopt, not 0 and not the 500 of the first call, because an
  // absent buffer leaves the choice to the peer.
  spec.Buffer.reset();
  ASSERT_FALSE(provider->GetStream(base::Context::Background(), nullptr, spec).err);

  ASSERT_EQ(client->calls.size(), 2u);
  EXPECT_EQ(client->calls[0].clientId, "peldor_gateway_gw7");
  EXPECT_EQ(client->calls[0].buffer, 500);
  EXPECT_EQ(client->calls[1].buffer, std::nullopt);
  // Both calls are checked because the token is fetched and installed again for each stream.
  for (const auto& call : client->calls) {
    EXPECT_EQ(call.contextKeys, (std::vector<std::string>{"samlToken", "schemeId"}));
    EXPECT_EQ(call.token, "token-1");
  }
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::peldorprovider
