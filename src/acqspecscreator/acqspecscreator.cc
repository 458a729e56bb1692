#include "acqspecscreator/acqspecscreator.h"

#include "acqspecscreator/logger.h"
#include "base/sync/chan.h"
#include "pcommon/runtime_env.h"

namespace peldor::acqspecscreator {
namespace {

// The creator's refresh requests: one pending request at most.
const base::Chan<std::monostate>& RefreshChannel() {
  static const base::Chan<std::monostate>* const ch = new base::Chan<std::monostate>(1);
  return *ch;
}

}  // namespace

base::DoneSignal StartAcquisitionSpecsSythesis(const base::Context& ctx, const Config& config) {
  base::DoneSignal shutdown;
  if (!pcommon::IsEnvOAP(config.RuntimeEnv)) {
    shutdown.Close();
    return shutdown;
  }
  Loggers().Logger().Info("Default acquisition-spec creator started");
  ctx.OnDone([shutdown] { shutdown.Close(); });
  return shutdown;
}

void signalProvidersRefresh() { RefreshChannel().TrySend(std::monostate{}); }

}  // namespace peldor::acqspecscreator
