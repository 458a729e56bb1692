#include "acqspecmgr/acqspecmgr.h"

#include "acqspecmgr/logger.h"
#include "base/errors/panic.h"
#include "util/nil_value.h"

namespace peldor::acqspecmgr {
namespace {
class Inert final : public Interface, public SyncInterface {};
}  // namespace

Handles Start(const Config& c) {
  if (util::IsAnyNilValue(c.ActionOnPanic, c.Coredb, c.QpHandler, c.RsrcRegistrar, c.CntrSetMgr,
                          c.Commmgr)) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  Loggers().Logger().Info("AcqSpec manager started");
  auto inert = std::make_shared<Inert>();
  return {inert, inert};
}

}  // namespace peldor::acqspecmgr
