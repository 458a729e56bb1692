#include "acqspecmgr/expiration.h"

#include "acqspecmgr/acqspecmgr.h"

namespace peldor::acqspecmgr {

int64_t defaultAcqSpecExpiration(const base::Clock& clock, introspect::Counter& capped) {
  const int64_t expiration = base::UnixSeconds(clock.Now()) + defaultExprDuration;
  if (expiration <= maxExprTimeSec) return expiration;
  capped.Inc(1);
  return maxExprTimeSec;
}

}  // namespace peldor::acqspecmgr
