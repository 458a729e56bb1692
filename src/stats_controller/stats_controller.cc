#include "stats_controller/stats_controller.h"

#include "base/errors/panic.h"
#include "pcommon/runtime_env.h"
#include "stats_controller/logger.h"

namespace peldor::stats_controller {
namespace {
class Inert final : public Interface {};
}  // namespace

Handles Start(const base::Context& ctx, const Config& c) {
  if (!c.Tsdb || !c.ChandleView || !c.CommMgr ||
      (pcommon::IsEnvOAP(c.RuntimeEnv) && !c.OapDataDispatcher)) {
    throw base::Panic("Error: Bad parameters");
  }
  Loggers().Logger().Info("Stats controller started");
  Join join;
  ctx.OnDone([join] { join.Shutdown.Close(); });
  return {std::make_shared<Inert>(), join};
}

}  // namespace peldor::stats_controller
