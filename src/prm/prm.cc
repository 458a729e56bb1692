#include "prm/prm.h"

#include "base/errors/panic.h"
#include "pcommon/rsrc_id.h"
#include "prm/logger.h"
#include "util/nil_value.h"

namespace peldor::prm {
namespace {
// Keeps no resources and no type managers: it knows no bridge id and converts no type.
class Inert final : public ResourceRegistrar, public ResourceManager {
 public:
  statsprovider::RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>&) override {
    return {};
  }
  bool IsSchemeConversionNeeded(const pcommon::RsrcId*) override { return false; }
};
}  // namespace

Handles Start(const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
              util::recoverable::ActionOnPanic action) {
  if (util::IsAnyNilValue(inventory, action))
    throw base::Panic(util::recoverable::NilArgumentsError());
  ctx.OnDone([] { Loggers().Logger().Info("ResourceManager cancelled"); });
  Loggers().Logger().Debug("Completed ResourceManager configuration");
  auto inert = std::make_shared<Inert>();
  return {inert, inert};
}

}  // namespace peldor::prm
