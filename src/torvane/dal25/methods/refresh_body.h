// The body record of the method Refresh, which has no stub: the managed-object wrappers place it
// in a request body of their own.
#pragma once

#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/types/wrapper_method_records.h"

namespace peldor::torvane::dal25::methods {

PELDOR_DAL25_BODY(Refresh, "Refresh")

}  // namespace peldor::torvane::dal25::methods
