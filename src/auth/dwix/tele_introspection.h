// The session service's telemetry: one counter per operation and outcome, shared by every
// session service of the process (the counters are named, not owned).
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::auth::dwix {

struct teleIntrospection {
  std::shared_ptr<introspect::Counter> createSuccessCount;
  std::shared_ptr<introspect::Counter> createFailureCount;
  std::shared_ptr<introspect::Counter> deleteSuccessCount;
  std::shared_ptr<introspect::Counter> deleteFailureCount;
  std::shared_ptr<introspect::Counter> getSuccessCount;
  std::shared_ptr<introspect::Counter> getFailureCount;
};

// The six counters "dwix.auth.session.<operation>-<success|failure>-count", created on first use.
teleIntrospection newTeleIntrospection();

}  // namespace peldor::auth::dwix
