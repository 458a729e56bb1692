#include "collectionmgr/collectionmgr.h"

#include "base/errors/panic.h"
#include "collectionmgr/logger.h"
#include "pcommon/runtime_env.h"

namespace peldor::collectionmgr {

void Start(const Config& c) {
  if (!c.AcqSpecManager || !c.ProviderPool || !c.Inventory ||
      (pcommon::IsEnvOAP(c.RuntimeEnv) && !c.OapDataDispatcher)) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  Loggers().Logger().Info("Collection manager started");
}

}  // namespace peldor::collectionmgr
