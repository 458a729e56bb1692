#include "slthelper/host_ticket.h"

#include <gtest/gtest.h>

#include <string>

#include "slthelper/connection_test_util.h"
#include "testing/mgmt_replies.h"
#include "torvane/dal25/soap/errors.h"

namespace peldor::slthelper {
namespace {

namespace soap = torvane::dal25::soap;

class HostTicketTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    server.Inventory().Set({"HostSystem", "host-12"}, "name", testing::MgmtValue::Text("esx1"));
  }

  // The host name and role are fixed, so only the identifier varies between calls. The ticket path
  // uses the identifier alone, the agent path only the other two.
  base::Result<std::string> Ask(hostAuthInfoFunc& fn, std::string_view hostId = "host-12") {
    return fn(base::Context::Background(), hostId, "esx1", "admin");
  }
};

TEST_F(HostTicketTest, TheTicketsSessionIdForTheHostSystem) {
  std::shared_ptr<dalClient> c = LoggedIn();
  hostAuthInfoFunc fn = fetchHostAuthInfo(PasswordConfig(), c, nullptr);
  auto [ticket, err] = Ask(fn);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ticket, "lifecycle-ticket-host-12");

  auto asked = server.Requests("AcquireLifecycleDwixTicket");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].operation_ns, "urn:dal25");
  EXPECT_NE(asked[0].body.find("<_this type=\"HostSystem\">host-12</_this>"), std::string::npos)
      << asked[0].body;
  EXPECT_EQ(asked[0].header.Get("SOAPAction"), "urn:dal25/7.0.3.0");
  EXPECT_EQ(log.Text().find("lifecycle-ticket-host-12"), std::string::npos)
      << "tickets are never logged";
}

TEST_F(HostTicketTest, FailuresAreCountedLoggedAndReturned) {
  const struct {
    const char* name;
    testing::SoapReply reply;
  } cases[] = {
      {"fault",
       testing::MgmtFault("Permission to perform this operation was denied.", "NoPermission")},
      {"response without ticket", testing::MgmtEmpty("AcquireLifecycleDwixTicket")},
      {"no response", testing::MgmtOk("")},
  };
  std::shared_ptr<dalClient> c = LoggedIn();
  hostAuthInfoFunc fn = fetchHostAuthInfo(PasswordConfig(), c, nullptr);
  // One connection and one counter serve all cases, so the expected count climbs 1, 2, 3. A case
  // that counted twice or not at all would break the ones after it.
  int failures = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    server.Inject("AcquireLifecycleDwixTicket", tc.reply);
    auto [ticket, err] = Ask(fn);
    EXPECT_TRUE(err);
    EXPECT_EQ(ticket, "");
    EXPECT_EQ(counters.ticketError->value(), ++failures);
    const std::string line = LineOf(log.Text(), "Failed to acquire LifecycleDwixTicket");
    EXPECT_NE(line.find("\"hostname\": \"host-12\""), std::string::npos) << line;
  }
  EXPECT_EQ(counters.retry->value(), 0);
}

TEST_F(HostTicketTest, AnExpiredSessionFailsOneTicketRequestAndRestoresTheSession) {
  std::shared_ptr<dalClient> c = LoggedIn();
  hostAuthInfoFunc fn = fetchHostAuthInfo(PasswordConfig(), c, nullptr);
  // The client still believes it is logged in, so the next request is the first to meet the lost
  // session.
  server.DropSessions();

  auto [first, err] = Ask(fn);
  ASSERT_TRUE(err);
  ASSERT_NE(err.As<soap::soapFaultError>(), nullptr) << err.Text();
  EXPECT_NE(err.Text().find("The session is not authenticated."), std::string::npos);
  // One login comes from LoggedIn, the second from the re-login that the failed ticket request set
  // off. The ticket request itself was sent once and its fault handed back.
  EXPECT_EQ(server.Requests("Login").size(), 2u);
  EXPECT_EQ(server.Requests("AcquireLifecycleDwixTicket").size(), 1u);

  auto [second, second_err] = Ask(fn);
  EXPECT_FALSE(second_err) << second_err.Text();
  EXPECT_EQ(second, "lifecycle-ticket-host-12");
  // Still two logins: this request ran on the session the first failure restored.
  EXPECT_EQ(server.Requests("Login").size(), 2u);
}

TEST_F(HostTicketTest, AnUnknownHostIsAFault) {
  std::shared_ptr<dalClient> c = LoggedIn();
  hostAuthInfoFunc fn = fetchHostAuthInfo(PasswordConfig(), c, nullptr);
  auto [ticket, err] = Ask(fn, "host-99");
  EXPECT_NE(err.As<soap::soapFaultError>(), nullptr) << err.Text();
  EXPECT_EQ(counters.ticketError->value(), 1);
}

TEST_F(HostTicketTest, InTheAgentPlatformTheAgentsTokenForTheHostNameAndRole) {
  hostAuthInfoFunc fn = fetchHostAuthInfo(AgentConfig(), nullptr, Agent());
  // Two different identifiers must give the same token, built from the name "esx1" and the role
  // "admin" that Ask passes.
  for (std::string_view id : {"host-12", "some-other-id"}) {
    auto [token, err] = Ask(fn, id);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(token, "jwt-token-esx1-admin");
  }
  EXPECT_EQ(agent.Requests("acquireHostToken").size(), 2u);
  EXPECT_TRUE(server.Requests().empty());

  // The two successes above left the error counter at 0, so this one refused request brings it to
  // 1.
  agent.Script("acquireHostToken", {testing::DiscoveryAgent::Answer{401, ""}});
  auto [token, err] = Ask(fn);
  EXPECT_TRUE(err);
  EXPECT_EQ(counters.tokenError->value(), 1);
}

}  // namespace
}  // namespace peldor::slthelper
