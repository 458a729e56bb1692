// Start-up with the default-spec creator of an on-premises agent: it reads its template files
// from the working directory, and one it cannot read ends start-up.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/json/escape.h"
#include "main/peldor_process_test_util.h"
#include "testing/discovery_agent.h"
#include "testing/saml_assertion.h"
#include "testing/temp_dir.h"

namespace peldor {
namespace {

TEST(SpecCreatorStartupTest, AMissingApplianceTemplateFileEndsStartUp) {
  testing::MgmtServer server;
  startuptest::PrepareMgmtServer(server, "user", "pass");
  std::string tokenAnswer = "{\"token\":";
  base::json::AppendQuoted(tokenAnswer, testing::SamlAssertion({}));
  tokenAnswer += "}";

  testing::TempDir dir;
  const std::filesystem::path workdir = std::filesystem::path(dir.path()) / "work";
  std::filesystem::create_directories(workdir / "resources/acqspecs");
  std::filesystem::copy_file(
      std::filesystem::path(PELDOR_SOURCE_ROOT) / "resources/acqspecs/acqspecs.json",
      workdir / "resources/acqspecs/acqspecs.json");

  testing::DiscoveryAgentOptions options;
  options.password = "agent-session";
  options.slt_id = "5b7d3c1e-0f7a-4d1b-9e55-2c8d0a6b4f10";
  options.endpoint_url = server.Url();
  testing::DiscoveryAgent agent(options);
  agent.Script("acquireSecurityToken", {{200, tokenAnswer}});
  startuptest::Peldor p(dir.path(), {},
                        {{"PELDOR_RUNTIME_ENV", "OrlakAgentPlatform"},
                         {"SERVER_PORT", "0"},
                         {"GW_BASE_URL", "http://" + agent.HostPort()},
                         {"SLT_ID", options.slt_id},
                         {"AGENT_SESSION_ID", "agent-session"},
                         {"ORLAK_URL", "https://127.0.0.1:9443"},
                         {"PROVIDER_ID", "onprem"}},
                        std::nullopt, workdir);
  EXPECT_EQ(p.Wait(), 2);
  const std::string log = p.Log();
  EXPECT_NE(log.find("Unable to read acquisition specs json file"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("file_path": "resources/acqspecs/sltsaacqspecs.json")"), std::string::npos)
      << log;
  EXPECT_NE(p.Stderr().find("Unable to read acquisition specs json file"), std::string::npos)
      << p.Stderr();
}

}  // namespace
}  // namespace peldor
