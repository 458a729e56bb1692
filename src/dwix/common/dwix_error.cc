/*
 * Unpacks a validation failure into the general NewLocalizedError; an absent MapString stays
 * absent and gives the plain message.
 */
#include "dwix/common/dwix_error.h"

namespace peldor::dwix::common {

base::Error NewLocalizedError(const dwixruntime::core::ExecutionContextPtr& ctx,
                              const DwixError& failure) {
  return NewLocalizedError(ctx, failure.ErrorType, failure.MsgId, failure.MapString);
}

}  // namespace peldor::dwix::common
