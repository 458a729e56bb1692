/*
 * Drives InitFSS through a shell script that stands in for the interpreter, then checks both the
 * stored switches and the log text. Each test logs into a memory sink and ends by putting back the
 * all-off table and resetting the loggers, because both are process-wide and would leak into later
 * tests. The cases cover a missing build-info file, a probe that answers and a probe that fails.
 */
#include "pcommon/fss.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pcommon/logger.h"
#include "plogger/level.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"
#include "testing/temp_dir.h"
#include "util/appliance.h"

namespace peldor::pcommon {
namespace {

// Runs InitFSS against a build-info fixture and a fake interpreter, capturing the package's log.
class FssTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<plogger::MemoryWriteSyncer>();
    plogger::ResetForTesting({.stdout_sink = sink_, .stderr_sink = sink_});
    // Fetched after the reset, so the package logs into sink_ from here on.
    SetLogger(plogger::GetLogger(), plogger::GetFormattedLogger());
  }
  void TearDown() override {
    InitFSS({.buildInfoPath = dir_.File("missing")});  // back to the table outside the appliance
    plogger::ResetForTesting();
    SetLogger(plogger::GetLogger(), plogger::GetFormattedLogger());
  }

  // An appliance whose probe runs `body` for every switch.
  void UseAppliance(const std::string& body) {
    std::string info = dir_.Write(".buildInfo", "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n");
    // Mode 0755 makes the script executable; its body can find the switch name inside the second
    // argument.
    std::string python = dir_.Write("python", "#!/bin/sh\n" + body + "\n", 0755);
    settings_ = {.buildInfoPath = info, .interpreter = python};
  }

  testing::TempDir dir_;
  util::ApplianceSettings settings_;
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_;
};

TEST_F(FssTest, OffOutsideTheAppliance) {
  EXPECT_FALSE(IsFSSEnabled(PELDOR_SRE_HEALTH));
  InitFSS({.buildInfoPath = dir_.File("missing")});
  EXPECT_FALSE(IsFSSEnabled(PELDOR_SRE_HEALTH));
  EXPECT_FALSE(IsFSSEnabled(PELDOR_SLTSA_STORAGE_PROVIDERS));
  // A missing build-info file counts as being outside the appliance, not as an error.
  EXPECT_EQ(sink_->Text().find("Error encountered"), std::string::npos);
}

TEST_F(FssTest, OnWhenTheProbeSaysSo) {
  // Only the storage-provider switch is on.
  UseAppliance(
      "case \"$2\" in *getPELDOR_SLTSA_STORAGE_PROVIDERS*) printf True;; *) printf False;; esac");
  InitFSS(settings_);
  EXPECT_FALSE(IsFSSEnabled(PELDOR_SRE_HEALTH));
  EXPECT_TRUE(IsFSSEnabled(PELDOR_SLTSA_STORAGE_PROVIDERS));
  EXPECT_FALSE(IsFSSEnabled("PELDOR_OTHER"));
  EXPECT_NE(sink_->Text().find("\"Name:\": \"PELDOR_SLTSA_STORAGE_PROVIDERS\", \"status:\": true"),
            std::string::npos)
      << sink_->Text();
}

TEST_F(FssTest, FailedProbeIsLoggedAndOff) {
  // echo ends its output with a newline, unlike the printf used above, and the test expects such
  // an answer to be refused.
  UseAppliance("echo True");
  InitFSS(settings_);
  EXPECT_FALSE(IsFSSEnabled(PELDOR_SRE_HEALTH));
  EXPECT_FALSE(IsFSSEnabled(PELDOR_SLTSA_STORAGE_PROVIDERS));
  std::string log = sink_->Text();
  EXPECT_NE(log.find("Error encountered while checking if FSS is enabled\t{\"Peldor\": \"MVP\", "
                     "\"FSS Name\": \"PELDOR_SRE_HEALTH\", \"error\": "),
            std::string::npos)
      << log;
  // An entry for the second switch shows that the loop carries on after the first failure.
  EXPECT_NE(log.find("\"FSS Name\": \"PELDOR_SLTSA_STORAGE_PROVIDERS\", \"error\": "),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace peldor::pcommon
