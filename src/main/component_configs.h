// The part of each component's configuration that the options give, written once here from the
// merged configuration record. Start-up adds what the options do not give (contexts, the action on
// panic, the run-time environment and the components each one works with).
#pragma once

#include <string>

#include "acqspecscreator/acqspecscreator.h"
#include "collectionmgr/collectionmgr.h"
#include "dbs/dbs_config.h"
#include "main/config.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "ppm/ppm.h"
#include "qcontroller/qcontroller.h"
#include "slthelper/slthelper.h"
#include "sltservices/sltsa.h"
#include "stats_controller/stats_controller.h"
#include "synthesis/acq_spec_synth.h"

namespace peldor {

// The arguments of the loggers' configuration.
struct LogSettings {
  std::string OutFile{};
  std::string TeleFile{};
  std::string ErrFile{};
  std::string Level{};
  int MaxSize = 0;
  int MaxBackup = 0;
  int TeleMaxSize = 0;
  int TeleMaxBackup = 0;
};

LogSettings logSettingsOf(const peldorConfig& c);
sltservices::SltSa sltSaOf(const peldorConfig& c);
// "two-lanes" when the option names it, "free-for-all" otherwise.
std::string poolPolicyOf(const peldorConfig& c);
dbs::Config storesConfigOf(const peldorConfig& c, bool insideAppliance);
slthelper::Config inventoryConfigOf(const peldorConfig& c);
oapdatadispatcher::Config dispatcherConfigOf(const peldorConfig& c);
ppm::Configuration providerManagerConfigOf(const peldorConfig& c);
qcontroller::Configuration queryControllerConfigOf(const peldorConfig& c);
stats_controller::Config statsControllerConfigOf(const peldorConfig& c);
synthesis::AcqSpecSynthConfig synthConfigOf(const peldorConfig& c);
acqspecscreator::Config specCreatorConfigOf(const peldorConfig& c);
collectionmgr::Config collectionConfigOf(const peldorConfig& c);

}  // namespace peldor
