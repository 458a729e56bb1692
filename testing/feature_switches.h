// For tests: runs the process as on an appliance whose feature-state probe answers the same for
// every switch, for as long as the object lives; afterwards every switch is off again, as outside
// the appliance.
//
//   testing::FeatureSwitches on(true);  // PELDOR_SRE_HEALTH and every other switch on
#pragma once

#include <string>

#include "pcommon/fss.h"
#include "testing/temp_dir.h"
#include "util/appliance.h"

namespace peldor::testing {

class FeatureSwitches {
 public:
  explicit FeatureSwitches(bool on) {
    std::string info = dir_.Write(".buildInfo", "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n");
    std::string python = dir_.Write(
        "python", std::string("#!/bin/sh\nprintf ") + (on ? "True" : "False") + "\n", 0755);
    pcommon::InitFSS({.buildInfoPath = info, .interpreter = python});
  }
  ~FeatureSwitches() { pcommon::InitFSS({.buildInfoPath = dir_.File("no-build-info")}); }
  FeatureSwitches(const FeatureSwitches&) = delete;
  FeatureSwitches& operator=(const FeatureSwitches&) = delete;

 private:
  TempDir dir_;
};

}  // namespace peldor::testing
