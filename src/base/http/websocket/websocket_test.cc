#include "base/http/websocket/websocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "testing/connect_proxy.h"
#include "testing/tls_ca.h"
#include "testing/ws_server.h"

namespace peldor::base::http {
namespace {

using namespace std::chrono_literals;

WsDialOptions Direct() {
  WsDialOptions options;
  options.proxy_from_environment = false;
  return options;
}

TEST(WebsocketTest, ExchangesJsonOverWssThroughTheProxyWithCompression) {
  testing::TestCa ca;
  testing::WsServerOptions server_options = testing::ServingTls(ca.Issue());
  server_options.required_authorization = "Bearer token-1";
  testing::WsServer server(server_options);
  testing::ConnectProxy proxy("puser", "ppass");

  WsDialOptions options = Direct();
  options.proxy_url = proxy.UrlWithAuth();
  options.roots_pem = ca.CertPem();
  options.header.Set("Authorization", "Bearer token-1");
  auto [conn, response, err] =
      DialWebsocket(Context::Background(), server.Url("/ws/peldor"), options);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(response.status, 101);
  EXPECT_NE(conn->Extensions().find("permessage-deflate"), std::string::npos);

  const std::string payload = R"({"kind":"host-data","value":[1,2,3]})"
                              "\n";
  ASSERT_FALSE(conn->WriteText(Context::Background(), payload));
  auto [echo, rerr] = conn->Read(Context::Background());
  ASSERT_FALSE(rerr) << ErrorString(rerr);
  EXPECT_EQ(echo, payload);
  ASSERT_TRUE(server.WaitMessages(1));
  EXPECT_EQ(server.Messages()[0], payload);

  auto handshakes = server.Handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0].target, "/ws/peldor");
  const std::string& offered = handshakes[0].offered_extensions;
  EXPECT_NE(offered.find("permessage-deflate"), std::string::npos);
  EXPECT_NE(offered.find("server_no_context_takeover"), std::string::npos);
  EXPECT_NE(offered.find("client_no_context_takeover"), std::string::npos);
  EXPECT_EQ(proxy.Tunnels(),
            std::vector<std::string>{"127.0.0.1:" + std::to_string(server.Port())});
}

TEST(WebsocketTest, OffersNoExtensionWhenCompressionIsOff) {
  testing::WsServer server;
  WsDialOptions options = Direct();
  options.compression = false;
  auto [conn, response, err] = DialWebsocket(Context::Background(), server.Url(), options);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(conn->Extensions(), "");
  ASSERT_FALSE(conn->WriteText(Context::Background(), "{}"));
  EXPECT_EQ(conn->Read(Context::Background()).value, "{}");
  EXPECT_EQ(server.Handshakes().at(0).offered_extensions, "");
}

TEST(WebsocketTest, ShowsTheHandshakeStatusOfARefusal) {
  testing::WsServerOptions server_options;
  server_options.required_authorization = "Bearer good";
  testing::WsServer server(server_options);
  WsDialOptions options = Direct();
  options.header.Set("Authorization", "Bearer stale");
  auto [conn, response, err] = DialWebsocket(Context::Background(), server.Url(), options);
  ASSERT_TRUE(err);
  EXPECT_EQ(conn, nullptr);
  EXPECT_EQ(response.status, 401);
}

TEST(WebsocketTest, CloseSendsNormalClosureOnceAndLaterWritesFail) {
  testing::WsServer server;
  auto [conn, response, err] = DialWebsocket(Context::Background(), server.Url(), Direct());
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_FALSE(conn->WriteClose(1000));
  EXPECT_EQ(conn->WriteText(Context::Background(), "late"), ErrCloseSent);
  EXPECT_EQ(conn->WriteClose(1000), ErrCloseSent);
  ASSERT_TRUE(server.WaitCloseCodes(1));
  EXPECT_EQ(server.CloseCodes(), std::vector<int>{1000});
}

TEST(WebsocketTest, AWriteAfterThePeersCloseWasAnsweredIsCloseSent) {
  testing::WsServer server;
  auto [conn, response, err] = DialWebsocket(Context::Background(), server.Url(), Direct());
  ASSERT_FALSE(err) << ErrorString(err);
  server.SendClose(1001);
  // Bounded so that a close that never comes fails the test instead of hanging it.
  auto [read_ctx, cancel] = WithTimeout(Context::Background(), 60s);
  auto [message, rerr] = conn->Read(read_ctx);
  ASSERT_TRUE(rerr);
  EXPECT_EQ(rerr.Text(), "websocket: close 1001");
  EXPECT_EQ(conn->WriteText(Context::Background(), "late"), ErrCloseSent);
  EXPECT_EQ(conn->WriteClose(1000), ErrCloseSent);
  EXPECT_TRUE(server.Messages().empty());
}

TEST(WebsocketTest, CloseOverTlsFailsOnlyWhenItsAlertCannotReachThePeer) {
  testing::TestCa ca;
  testing::WsServer server(testing::ServingTls(ca.Issue()));
  WsDialOptions options = Direct();
  options.roots_pem = ca.CertPem();

  auto [kept, response, err] = DialWebsocket(Context::Background(), server.Url(), options);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_FALSE(kept->Close());
  EXPECT_FALSE(kept->Close());  // closed already: nothing to do
  EXPECT_TRUE(server.WaitOpenConnections(0));

  auto [left, left_response, left_err] =
      DialWebsocket(Context::Background(), server.Url(), options);
  ASSERT_FALSE(left_err) << ErrorString(left_err);
  ASSERT_TRUE(server.WaitOpenConnections(1));
  server.Vanish();
  auto [read_ctx, cancel] = WithTimeout(Context::Background(), 60s);
  ASSERT_TRUE(left->Read(read_ctx).err);
  Error closed = left->Close();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed.Text().rfind("tls close alert not sent, connection closed anyway: ", 0), 0u)
      << closed.Text();
  EXPECT_FALSE(left->Close());
}

TEST(WebsocketTest, ClosingAPlainConnectionWhosePeerVanishedSucceeds) {
  testing::WsServer server;
  auto [conn, response, err] = DialWebsocket(Context::Background(), server.Url(), Direct());
  ASSERT_FALSE(err) << ErrorString(err);
  ASSERT_TRUE(server.WaitOpenConnections(1));
  server.Vanish();
  auto [read_ctx, cancel] = WithTimeout(Context::Background(), 60s);
  ASSERT_TRUE(conn->Read(read_ctx).err);
  EXPECT_FALSE(conn->Close());
}

TEST(WebsocketTest, ARefusedPathAndAHeldUpgrade) {
  testing::WsServer server;
  server.RefusePath("/down");
  auto [refused, response, err] =
      DialWebsocket(Context::Background(), server.Url("/down/x"), Direct());
  ASSERT_TRUE(err);
  EXPECT_EQ(response.status, 503);

  server.Hold();
  std::thread release([&] {
    if (server.WaitHandshakes(2)) server.Release();
  });
  auto [conn, held_response, held_err] =
      DialWebsocket(Context::Background(), server.Url("/up"), Direct());
  release.join();
  ASSERT_FALSE(held_err) << ErrorString(held_err);
  ASSERT_FALSE(conn->WriteText(Context::Background(), "after release"));
  ASSERT_TRUE(server.WaitMessages(1));
  EXPECT_EQ(server.MessagesOn(1), std::vector<std::string>{"after release"});
}

TEST(WebsocketTest, ProxyCredentialsArePercentDecoded) {
  testing::WsServer server;
  testing::ConnectProxy proxy("puser", "p@ss:word");
  WsDialOptions options = Direct();
  options.proxy_url = "http://puser:p%40ss%3Aword@127.0.0.1:" + std::to_string(proxy.Port());
  auto [conn, response, err] = DialWebsocket(Context::Background(), server.Url(), options);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(proxy.AuthFailures(), 0);
  EXPECT_EQ(proxy.Tunnels().size(), 1u);
}

TEST(WebsocketTest, ProxyUrlErrorsHideThePassword) {
  WsDialOptions options = Direct();
  options.proxy_url = "ftp://user:secret-pw@127.0.0.1:1";
  auto [conn, response, err] = DialWebsocket(Context::Background(), "ws://127.0.0.1:1/", options);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().find("secret-pw"), std::string::npos) << err.Text();
  EXPECT_NE(err.Text().find("user:xxxxx@127.0.0.1:1"), std::string::npos) << err.Text();
}

TEST(WebsocketTest, RawHandOverKeepsBytesSentRightAfterTheHandshake) {
  testing::WsServerOptions server_options;
  server_options.raw = true;
  server_options.raw_greeting = "greeting-bytes";
  testing::WsServer server(server_options);
  WsDialOptions options = Direct();
  options.header.Set("X-Compress-Msg", "false");
  auto [raw, response, err] =
      DialWebsocketRaw(Context::Background(), server.Url("/observability"), options);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(response.status, 101);
  std::string got;
  while (got.size() < 14) {
    auto [bytes, rerr] = raw->Read(Context::Background());
    ASSERT_FALSE(rerr) << ErrorString(rerr);
    got += bytes;
  }
  EXPECT_EQ(got, "greeting-bytes");
  ASSERT_FALSE(raw->Write(Context::Background(), "token-line\r\n"));
  ASSERT_TRUE(server.WaitRaw(12));
  EXPECT_EQ(server.RawReceived(), "token-line\r\n");
  auto handshake = server.Handshakes().at(0);
  bool saw_header = false;
  for (const auto& [name, value] : handshake.headers) {
    saw_header = saw_header || (name == "X-Compress-Msg" && value == "false");
  }
  EXPECT_TRUE(saw_header);
}

TEST(WebsocketTest, TheContextBoundsTheDial) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(fd, 4);  // accepts in the kernel, never answers
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  auto [ctx, cancel] = WithTimeout(Context::Background(), 200ms);
  auto [conn, response, err] =
      DialWebsocket(ctx, "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", Direct());
  EXPECT_TRUE(err);
  EXPECT_TRUE(ctx.Err());
  EXPECT_EQ(response.status, 0);
  cancel();
  ::close(fd);
}

}  // namespace
}  // namespace peldor::base::http
