// The wiring of acquisition specifications: the counter-set manager, the acquisition-spec
// manager with its query-predicate handler, the synthetic-spec generator and the default-spec
// creator.
#include <chrono>

#include "acqspecscreator/acqspecscreator.h"
#include "main/component_configs.h"
#include "main/setup_common_modules.h"
#include "main/startup_process.h"
#include "qphandler/qphandler.h"
#include "synthesis/acq_spec_synth.h"
#include "util/env_vars.h"

namespace peldor {

using namespace std::chrono_literals;

// Needs data_, and must run before StartAcqSpecManager, which passes cntrSets_ on.
void StartupProcess::StartCounterSets() { cntrSets_ = cntrsetmgr::New(data_); }

// Joins the stores, registrar, counter sets and request handler made by earlier steps. The
// acqSpecs_ it fills is read by StartSynthesis and StartSpecCreator, so it has to run before both.
void StartupProcess::StartAcqSpecManager() {
  auto qp = qphandler::New(inventory_.inventory);
  auto cancel = Background();
  acqspecmgr::Config c{.Ctx = ctx_,
                       .ActionOnPanic = action_,
                       .Coredb = data_,
                       .QpHandler = qp,
                       .RsrcRegistrar = resources_.registrar,
                       .CntrSetMgr = cntrSets_,
                       .Commmgr = comm_.acqSpecReqHandler,
                       .RuntimeEnv = env_};
  acqSpecs_ = acqspecmgr::Start(c);
  steps_.Defer("cancel acquisition-spec manager", cancel);
}

void StartupProcess::StartSynthesis(const ppm::Handles& pm) {
  // With no options, synthesis_ keeps its initial value and no shutdown step is registered.
  if (config_.AcqSynthOptions.empty()) {
    Log().Debug("AcqSpec Synthesizer will not be enabled, as requested.");
    return;
  }
  auto cancel = Background();
  synthesis::AcqSpecSynthConfig c = synthConfigOf(config_);
  c.AcqSpecMgr = acqSpecs_.manager;
  c.ProviderManager = pm.manager;
  synthesis_ = synthesis::StartAcqSpecSynth(ctx_, c);
  // The generator is cancelled before its handles are dropped. The step captures this, so the
  // StartupProcess must still exist when it runs.
  steps_.Defer("cancel synthetic-spec generator", [this, cancel] {
    cancel();
    synthesis_ = {};
  });
}

void StartupProcess::StartSpecCreator(const ppm::Handles& pm) {
  acqspecscreator::Config c = specCreatorConfigOf(config_);
  c.RuntimeEnv = env_;
  c.AcqSpecMgr = acqSpecs_.manager;
  c.ProviderManager = pm.manager;
  c.SltsaHelper = inventory_.helper;
  c.ActionOnPanic = action_;
  c.OapProviderID = util::GetEnvVar("PROVIDER_ID");
  auto cancel = Background();
  specCreator_ = acqspecscreator::StartAcquisitionSpecsSythesis(ctx_, c);
  // specCreator_ has to stay in place until this step, which asks it for its shutdown signal only
  // then. The wait is bounded at 30 seconds; ending the deletions and clearing the handles come
  // after it, in that order.
  steps_.Defer("wait for default-spec creator", [this, cancel] {
    cancelAndWait(cancel, specCreator_.Shutdown(), 30s, "Received AcqSpecCreator's shutdown.",
                  "The AcqSpecCreator did not shutdown soon enough, hence permorming "
                  "graceful exit.");
    specCreator_.EndDeletions();
    specCreator_ = {};
  });
}

}  // namespace peldor
