// The wiring of the stats providers: the provider pool with the factories the environment
// allows.
#include "main/component_configs.h"
#include "main/peer_data_stream.h"
#include "main/startup_process.h"
#include "pcommon/fss.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "ssolib/ssolib.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/factory/factory.h"
#include "util/env_vars.h"

namespace peldor {

// Gathers the factories first and starts the pool last, so the pool gets the complete list.
// inventory_, resources_, env_ and config_ must be filled in before this call.
void StartupProcess::StartProviderPool() {
  namespace factory = statsprovider::factory;
  propool::Configuration c;
  c.Factories.push_back(factory::NewQbxStatsProviderFactory(
      inventory_.inventory, resources_.manager, env_, inventory_.helper));
  // Both conditions must hold. agent_ is tested first, so PROVIDER_ID is read only in the agent
  // environment.
  if (agent_ && pcommon::IsOapApplianceOnPrem(util::GetEnvVar("PROVIDER_ID"))) {
    auto [f, err] = factory::NewPeldorFactory(base::Context::Background(), inventory_.helper,
                                              NewPeerDataStreamClient);
    if (err) Log().Panic("Unable to get peldor factory", plogger::Err(err));
    c.Factories.push_back(f);
  }
  // Independent of the agent branch above. The two factories added first here both sign through
  // ssolib::GetHOKSigner.
  if (applianceEnv_) {
    auto [naxt, err] = factory::NewNaxtFactory(ssolib::GetHOKSigner);
    if (err) Log().Panic("Unable to get naxt factory", plogger::Err(err));
    c.Factories.push_back(naxt);
    c.Factories.push_back(factory::NewObsFactory(
        statsprovider::spauth::NewSltSsoSamlAuthProvider(ssolib::GetHOKSigner)));
    // Nested in the appliance branch, so this feature switch has no effect when applianceEnv_ is
    // false.
    if (pcommon::IsFSSEnabled(pcommon::PELDOR_SLTSA_STORAGE_PROVIDERS)) {
      auto [durv, derr] = factory::NewDurvFactory();
      if (derr) Log().Panic("Unable to get durv factory", plogger::Err(derr));
      c.Factories.push_back(durv);
    }
  }
  c.Policy = poolPolicyOf(config_);
  auto cancel = Background();
  auto [pool, err] = propool::Start(ctx_, c);
  if (err) Log().Fatal("Failed to start the provider proxy pool", plogger::Err(err));
  pool_ = pool;
  // Registered once the pool has started and pool_ is set, so the step belongs to a running pool.
  steps_.Defer("cancel provider pool", cancel);
}

}  // namespace peldor
