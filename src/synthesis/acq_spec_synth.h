// The synthetic-spec generator: an aid for experiments that makes up acquisition specs for the
// known hosts from the "acq-synth-opts" mappings and adds them one by one. Until the generator
// lands, StartAcqSpecSynth checks its input and only logs the mappings it was given.
#pragma once

#include <memory>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/sync/context.h"
#include "ppm/ppm.h"
#include "synthesis/synth_mapping.h"

namespace peldor::synthesis {

struct AcqSpecSynthConfig {
  int TrickleTimeSec = 0;
  std::shared_ptr<acqspecmgr::Interface> AcqSpecMgr{};
  std::shared_ptr<ppm::Interface> ProviderManager{};
  int ProviderManagerRetries = 0;
  std::vector<SynthMapping> AcqSynthOptions{};
};

// Throws base::Panic "Error: Bad input" on an absent member or a retry count below 1.
void StartAcqSpecSynth(const base::Context& ctx, const AcqSpecSynthConfig& config);

}  // namespace peldor::synthesis
