// Start-up with the default-spec creator of an on-premises agent: it reads its template files
// from the working directory, and one it cannot read ends start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/agent_platform_test_util.h"
#include "testing/temp_dir.h"
#include "testing/source_root.h"

namespace peldor {
namespace {

TEST(SpecCreatorStartupTest, AMissingApplianceTemplateFileEndsStartUp) {
  testing::TempDir dir;
  const std::filesystem::path workdir = std::filesystem::path(dir.path()) / "work";
  std::filesystem::create_directories(workdir / "resources/acqspecs");
  std::filesystem::copy_file(
      std::filesystem::path(peldor::testing::SourceRoot()) / "resources/acqspecs/acqspecs.json",
      workdir / "resources/acqspecs/acqspecs.json");

  startuptest::AgentPlatform platform;
  startuptest::Peldor p(dir.path(), {}, platform.Env("onprem"), std::nullopt, workdir);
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
