#include "synthesis/acq_spec_synth.h"

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "synthesis/logger.h"

namespace peldor::synthesis {

void StartAcqSpecSynth(const base::Context&, const AcqSpecSynthConfig& config) {
  if (!config.AcqSpecMgr || !config.ProviderManager || config.ProviderManagerRetries <= 0) {
    Loggers().Logger().Error("Error: Bad input");
    throw base::Panic("Error: Bad input");
  }
  Loggers().Logger().Info(
      "AcqSpec synthesizer started",
      plogger::Int("mappings", static_cast<int64_t>(config.AcqSynthOptions.size())));
}

}  // namespace peldor::synthesis
