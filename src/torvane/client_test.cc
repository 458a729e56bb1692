// The top-level client's logout against the stand-in management server: the session ends and
// the idle connections close whatever the server answered.
#include "torvane/client.h"

#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::torvane {
namespace {

using peldor::testing::kCtx;

// The CA file is set before the dal25 client is made, because making it already sends a request.
// The login goes through the session manager, so that the manager has a session to keep.
std::unique_ptr<Client> LoggedIn(const testing::MgmtServer& server) {
  auto soap_client = dal25::soap::NewClient(boost::urls::url(server.Url()), false);
  EXPECT_FALSE(soap_client->SetRootCAs(server.CaFile()));
  auto [dal, err] = dal25::NewClient(kCtx, soap_client);
  EXPECT_FALSE(err) << err.Text();
  auto c = std::make_unique<Client>(dal);
  EXPECT_FALSE(c->SessionManager.Login(kCtx, session::UserInfo{"user", "pass"}));
  return c;
}

// The connection of the latest request and the one before.
std::pair<std::string, std::string> LastTwoConnections(const testing::MgmtServer& server) {
  // Needs at least two recorded requests; the older one comes first in the pair.
  auto requests = server.Requests();
  return {requests[requests.size() - 2].remote_address, requests.back().remote_address};
}

TEST(Client, LogoutClosesIdleConnections) {
  for (bool rejected : {false, true}) {
    SCOPED_TRACE(rejected ? "rejected" : "accepted");
    testing::MgmtServer server;
    std::unique_ptr<Client> c = LoggedIn(server);
    ASSERT_FALSE(dal25::GetCurrentTime(kCtx, *c->Client_).err);
    auto [login, probe] = LastTwoConnections(server);
    EXPECT_EQ(login, probe) << "one kept-alive connection so far";
    const int connections = server.Connections();

    // The injected fault makes the logout fail, which must not stop the connections from being
    // closed.
    if (rejected) server.Inject("Logout", testing::MgmtServer::NotAuthenticatedFault());
    base::Error err = c->Logout(kCtx);
    EXPECT_EQ(static_cast<bool>(err), rejected);
    // A refused logout leaves the manager's kept session in place; an accepted one clears it.
    EXPECT_EQ(c->SessionManager.KeptSession() != nullptr, rejected);
    server.ClearInjections();

    // The service content can be read without a login, so this call works after either outcome.
    // Its new remote address and the count grown by one show that the earlier connection was not
    // used again.
    ASSERT_FALSE(dal25::GetServiceContent(kCtx, *c->Client_).err);
    auto [logout, next] = LastTwoConnections(server);
    EXPECT_NE(logout, next);
    EXPECT_EQ(server.Connections(), connections + 1);
  }
}

}  // namespace
}  // namespace peldor::torvane
