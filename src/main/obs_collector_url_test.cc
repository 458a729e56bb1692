// The agent environment's observability collector dials the URL start-up builds from the
// gateway's base URL and the SLT id, and logs in there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "main/setup_common_modules.h"
#include "testing/ws_server.h"
#include "wsdatacollector/wsdatacollector.h"

namespace peldor {
namespace {

class NoDispatcher final : public oapdatadispatcher::Interface {
 public:
  // Refuses each payload; the test looks only at the handshake and the login bytes, so no data has
  // to be taken.
  bool PostData(std::shared_ptr<oapdatadispatcher::DataPayload>) override { return false; }
};

TEST(ObservabilityCollectorUrl, TheAgentSeesTheGatewayPathAndTheLoginLine) {
  testing::WsServerOptions options;
  options.raw = true;
  testing::WsServer server(options);
  wsdatacollector::Config c;
  c.ObsEndpointUrl =
      configureObsUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/gw", "slt-7");
  c.Username = "peldor-agent";
  c.AgentSessionID = "sess-9";
  // The dial must go straight to the loopback server, whatever proxy variables the test's
  // environment sets.
  c.Dialer.proxy_from_environment = false;
  c.OapDataDispatcher = std::make_shared<NoDispatcher>();
  c.PeldorAgentContext = "saltrim";
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  wsdatacollector::Handle handle =
      wsdatacollector::StartObsDataCollector(base::Context::Background(), c);

  // The session id travels as the password, and the line ends with CRLF, which counts towards the
  // length waited for.
  const std::string login = "{\"userName\":\"peldor-agent\",\"password\":\"sess-9\"}\r\n";
  ASSERT_TRUE(server.WaitRaw(login.size()));
  // Index 0 is read only after the wait above succeeded, since login bytes arrive after a
  // handshake.
  EXPECT_EQ(server.Handshakes()[0].target, "/gw/agents/observability-agent/slt-7/");
  EXPECT_EQ(server.RawReceived(), login);
}

}  // namespace
}  // namespace peldor
