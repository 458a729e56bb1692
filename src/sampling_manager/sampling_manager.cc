#include "sampling_manager/sampling_manager.h"

#include "base/errors/panic.h"
#include "sampling_manager/logger.h"

namespace peldor::sampling_manager {

void Start(const base::Context&, const Configuration& c) {
  if (!c.ActionOnPanic || !c.QueryCntlr || !c.ProPool || !c.StatsCntlr) {
    throw base::Panic("Error: Bad parameters");
  }
  Loggers().Logger().Info("Sampling manager started");
}

}  // namespace peldor::sampling_manager
