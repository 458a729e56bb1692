// The inventory's entry against the stand-in management server and discovery agent: what it
// wires in either environment, and that a failure to connect ends the process.
#include "slthelper/slthelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/json/escape.h"
#include "slthelper/connection_test_util.h"
#include "slthelper/slt_inventory.h"
#include "slthelper/sltsa_helper.h"
#include "testing/background.h"
#include "testing/mgmt_estate.h"
#include "testing/saml_assertion.h"

namespace peldor::slthelper {
namespace {

using peldor::testing::kCtx;

class EntryTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    saved_ = fnNewSltdaClient;
    fnNewSltdaClient = [this](const base::Context&,
                              const Config&) -> base::Result<std::shared_ptr<sltdaClient>> {
      return {Agent(), {}};
    };
  }
  void TearDown() override { fnNewSltdaClient = saved_; }

  // Makes `a` answer every token request with a bearer assertion, which the server's SOAP and
  // REST logins accept; returns it.
  std::string GiveBearerToken(testing::DiscoveryAgent& a) {
    const std::string token = testing::SamlAssertion({});
    std::string answer = "{\"token\":";
    base::json::AppendQuoted(answer, token);
    a.Script("acquireSecurityToken", {{200, answer + "}"}});
    server.Rest().AcceptBearerToken(token);
    return token;
  }

  decltype(fnNewSltdaClient) saved_;
};

TEST_F(EntryTest, OutsideTheAgentPlatformTheHelperHasNoMembers) {
  Inventory inv = New(kCtx, PasswordConfig());
  ASSERT_NE(inv.inventory, nullptr);
  ASSERT_NE(inv.helper, nullptr);
  EXPECT_NE(
      LineOf(log.Text(), "Creating SLT client and login to SLT").find("\"SLT IP\": \"127.0.0.1\""),
      std::string::npos)
      << log.Text();

  struct Case {
    std::string want;
    base::Error got;
  } cases[] = {
      {"session creation is not supported", inv.helper->CreateSession(kCtx).err},
      {"get kxq token is not supported", inv.helper->GetKXQToken(kCtx).err},
      {"get slt saml token is not supported", inv.helper->GetSltSAMLToken(kCtx, "r").err},
      {"get sltsa trusted root CAs is not supported", inv.helper->GetSltsaTrustedRootCAs(kCtx).err},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got.Text(), c.want);
  EXPECT_EQ(inv.helper->GetSltsaEndpointURL(kCtx), "");
  EXPECT_NE(LineOf(log.Text(), "Get SLT Endpoint URL is not supported"), "");
  EXPECT_TRUE(agent.Requests().empty());
}

TEST_F(EntryTest, TheInventoryAnswersThroughItsLoggedInConnection) {
  Inventory inv = New(kCtx, PasswordConfig());
  auto* impl = dynamic_cast<sltInventoryImpl*>(inv.inventory.get());
  ASSERT_NE(impl, nullptr);
  ASSERT_NE(impl->client, nullptr);

  const std::size_t contentReads = server.Requests("RetrieveServiceContent").size();
  EXPECT_EQ(inv.inventory->GetSltUUID(kCtx), testing::MgmtServiceContent{}.instance_uuid);
  EXPECT_EQ(server.Requests("RetrieveServiceContent").size(), contentReads);
  EXPECT_FALSE(inv.inventory->GetSLTSessionCookie().empty());

  testing::MgmtEstate estate(server.Inventory());
  auto [datacenter, hostFolder] = estate.AddDatacenter(estate.Root(), "datacenter-1", "dc");
  estate.AddHost(estate.AddCluster(hostFolder, "domain-c1", "c1"),
                 {.id = "host-1", .name = "h1", .management = {{"127.0.1.1"}}});
  auto [hosts, err] = inv.inventory->GetHosts(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].DatacenterId, "datacenter-1");
  auto [ticket, ticket_err] = inv.inventory->GetHostAuthInfo(kCtx, "host-1", "h1", "");
  EXPECT_FALSE(ticket_err) << ticket_err.Text();
  EXPECT_EQ(ticket, "lifecycle-ticket-host-1");

  EXPECT_EQ(server.Requests("AcquireLifecycleDwixTicket").size(), 1u);

  inv.inventory->SltLogout(kCtx);
  EXPECT_EQ(server.Requests("Logout").size(), 1u);
}

TEST_F(EntryTest, InTheAgentPlatformTheHelperAnswersFromTheAgent) {
  const std::string token = GiveBearerToken(agent);
  Inventory inv = New(kCtx, AgentConfig());
  ASSERT_NE(inv.helper, nullptr);
  EXPECT_NE(
      LineOf(log.Text(), "Creating SLT client and login to SLT").find("\"SLT IP\": \"127.0.0.1\""),
      std::string::npos);

  EXPECT_EQ(inv.helper->GetSltsaEndpointURL(kCtx), server.Url());
  auto [roots, roots_err] = inv.helper->GetSltsaTrustedRootCAs(kCtx);
  EXPECT_FALSE(roots_err);
  EXPECT_TRUE(roots.empty());
  auto [saml, saml_err] = inv.helper->GetSltSAMLToken(kCtx, "reader");
  EXPECT_FALSE(saml_err) << saml_err.Text();
  EXPECT_EQ(saml, token);
  EXPECT_EQ(agent.Requests("acquireSecurityToken").back().query.at("tokenRole"), "reader");
  auto [kxq, kxq_err] = inv.helper->GetKXQToken(kCtx);
  EXPECT_FALSE(kxq_err) << kxq_err.Text();
  EXPECT_EQ(kxq, token);
  EXPECT_EQ(agent.Requests("acquireSecurityToken").back().path_params.at("tokenType"), "kxq");

  auto [id, err] = inv.helper->CreateSession(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(server.Rest().Sessions(), std::set<std::string>{id});

  // Host credentials come from the agent.
  auto [jwt, jwt_err] = inv.inventory->GetHostAuthInfo(kCtx, "host-1", "h1", "");
  EXPECT_FALSE(jwt_err) << jwt_err.Text();
  EXPECT_TRUE(server.Requests("AcquireLifecycleDwixTicket").empty());
}

// The wait for the agent's record outlasts the login's bound: the agent's client gets a context
// without it, and the login its whole time once the record is in.
TEST_F(EntryTest, TheAgentsRecordIsWaitedForBeyondTheLoginBound) {
  GiveBearerToken(agent);
  Config config = AgentConfig();
  config.LoginTimeout = std::chrono::seconds(3);
  auto made = base::WithTimeout(kCtx, config.LoginTimeout);
  const base::Context bounded = made.first;
  bool hadDeadline = true;
  bool endedWithTheBound = true;
  fnNewSltdaClient = [&](const base::Context& waitCtx,
                         const Config&) -> base::Result<std::shared_ptr<sltdaClient>> {
    hadDeadline = waitCtx.Deadline().has_value();
    bounded.Wait();  // the agent answers only after the bound has passed
    endedWithTheBound = waitCtx.IsDone();
    return {Agent(), {}};
  };
  Inventory inv = New(kCtx, config);
  made.second();
  ASSERT_NE(inv.inventory, nullptr);
  EXPECT_FALSE(hadDeadline);
  EXPECT_FALSE(endedWithTheBound);
  EXPECT_FALSE(inv.inventory->GetSLTSessionCookie().empty()) << "logged in after the bound";
}

// The trusted roots are waited for as long as the agent takes: they come only once the login's
// bound has passed since they were first asked for, and start-up then logs in with them.
TEST_F(EntryTest, TheAgentsTrustedRootsAreWaitedForBeyondTheLoginBound) {
  const std::string root = ReadFile(server.CaFile());
  testing::DiscoveryAgentOptions options;
  options.password = "s3cr3t";
  options.endpoint_url = server.Url();
  options.trusted_roots = {root};
  testing::DiscoveryAgent late(options);
  GiveBearerToken(late);
  late.Script("getSaltrimTrustedRoots", {{500, ""}});
  fnNewSltdaClient = [&](const base::Context&,
                         const Config&) -> base::Result<std::shared_ptr<sltdaClient>> {
    auto sltda = sltdaClientFor(late.HostPort(), clock);
    sltda->sltInfo = *sltda->fetchSLTInfo(kCtx);
    return {sltda, {}};
  };
  Config config = AgentConfig();
  config.LoginTimeout = std::chrono::seconds(3);
  Inventory inv;
  std::jthread startUp([&] { inv = New(kCtx, config); });

  WaitUntil([&] { return !late.Requests("getSaltrimTrustedRoots").empty(); });
  auto [past, release] = base::WithTimeout(kCtx, config.LoginTimeout);
  past.Wait();
  release();
  late.Script("getSaltrimTrustedRoots", {});  // the agent has them now
  clock.BlockUntilPending(1);                 // the wait before the next attempt
  clock.Advance(std::chrono::seconds(1));
  startUp.join();

  ASSERT_NE(inv.inventory, nullptr);
  EXPECT_FALSE(inv.inventory->GetSLTSessionCookie().empty()) << log.Text();
  EXPECT_EQ(LineOf(log.Text(), "Stopping retry of SLT getTrustedRoots SLTDA API"), "");
  // One refused, then one for each client.
  EXPECT_EQ(late.Requests("getSaltrimTrustedRoots").size(), 3u);
  EXPECT_EQ(late.Requests("getSaltrimById").size(), 1u);
  auto [roots, err] = inv.helper->GetSltsaTrustedRootCAs(kCtx);
  EXPECT_FALSE(err);
  EXPECT_EQ(roots, std::vector<std::string>{root});
}

TEST_F(EntryTest, TheAgentsTrustedRootsAreTheHelpers) {
  const std::string root = ReadFile(server.CaFile());
  testing::DiscoveryAgentOptions options;
  options.password = "s3cr3t";
  options.endpoint_url = server.Url();
  options.trusted_roots = {root};
  testing::DiscoveryAgent rooted(options);
  GiveBearerToken(rooted);
  fnNewSltdaClient = [&](const base::Context&,
                         const Config&) -> base::Result<std::shared_ptr<sltdaClient>> {
    auto sltda = sltdaClientFor(rooted.HostPort(), clock);
    sltda->sltInfo = *sltda->fetchSLTInfo(kCtx);
    return {sltda, {}};
  };
  Inventory inv = New(kCtx, AgentConfig());
  auto [roots, err] = inv.helper->GetSltsaTrustedRootCAs(kCtx);
  EXPECT_FALSE(err);
  EXPECT_EQ(roots, std::vector<std::string>{root});
}

using EntryDeathTest = EntryTest;

// A cancelled start-up still ends the wait.
TEST_F(EntryDeathTest, ACancelledStartUpEndsTheWaitForTheAgent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [&] {
    LogToStderr();
    auto made = base::WithCancel(kCtx);
    base::CancelFunc cancel = made.second;
    fnNewSltdaClient = [cancel](const base::Context& waitCtx, const Config&) {
      cancel();
      waitCtx.Wait();
      base::Result<std::shared_ptr<sltdaClient>> failed;
      failed.err = waitCtx.Err();
      return failed;
    };
    New(made.first, AgentConfig());
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "context canceled");
}

TEST_F(EntryDeathTest, AFailedFirstLoginEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Config config = PasswordConfig();
  config.Sltsa = std::make_shared<sltservices::SltSa>(
      sltservices::SltSa{"127.0.0.1", server.Port(), "user", "wrong-password"});
  EXPECT_EXIT(
      {
        LogToStderr();
        New(kCtx, config);
      },
      ::testing::ExitedWithCode(1), "Failed to login to SLT");
}

// A management server that accepts the connection and never answers holds the first login no
// longer than the login's bound, in either environment, and the record says which bound passed.
TEST_F(EntryDeathTest, AServerThatNeverAnswersEndsTheProcessAtTheDeadline) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (Config config : {PasswordConfig(), AgentConfig()}) {
    SCOPED_TRACE(config.RuntimeEnv);
    config.LoginTimeout = std::chrono::seconds(2);
    EXPECT_EXIT(
        {
          LogToStderr();
          server.HoldServiceVersions(true);
          New(kCtx, config);
        },
        ::testing::ExitedWithCode(1),
        "The management server https://127\\.0\\.0\\.1:[0-9]+/sdk did not complete the login in "
        "time \\(2s\\)");
  }
}

TEST_F(EntryDeathTest, AnAgentClientThatCannotBeMadeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fnNewSltdaClient = [](const base::Context&,
                        const Config&) -> base::Result<std::shared_ptr<sltdaClient>> {
    return {nullptr, base::Error::New("GW_BASE_URL is not set")};
  };
  EXPECT_EXIT(
      {
        LogToStderr();
        New(kCtx, AgentConfig());
      },
      ::testing::ExitedWithCode(1), "GW_BASE_URL is not set");
}

TEST_F(EntryDeathTest, ARestClientThatCannotBeMadeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::DiscoveryAgentOptions options;
  options.password = "s3cr3t";
  options.endpoint_url = "not a url";
  testing::DiscoveryAgent broken(options);
  fnNewSltdaClient = [&](const base::Context&,
                         const Config&) -> base::Result<std::shared_ptr<sltdaClient>> {
    auto sltda = sltdaClientFor(broken.HostPort(), clock);
    sltda->sltInfo = *sltda->fetchSLTInfo(kCtx);
    return {sltda, {}};
  };
  EXPECT_EXIT(
      {
        LogToStderr();
        New(kCtx, AgentConfig());
      },
      ::testing::ExitedWithCode(1), "Invalid slt URL: not a url");
}

}  // namespace
}  // namespace peldor::slthelper
