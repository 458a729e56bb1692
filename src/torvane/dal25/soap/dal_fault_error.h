// The error of a fault the server reports for a property it does not deliver (a missing property
// with its fault record), as the managed-object loader and the property collector's wait return
// it. Callers test the fault's kind with types::PartOf on Fault().
#pragma once

#include <string>

#include "base/errors/error.h"
#include "torvane/dal25/types/fault.h"

namespace peldor::torvane::dal25::soap {

// The payload of that error. Its text is the fault record's type name without package
// ("NoPermission"), or "unknown fault" when the server gave no fault record.
struct dalFaultError {
  types::BaseMethodFault fault;

  const types::BaseMethodFault& Fault() const { return fault; }
  std::string Error() const;
};

base::Error NewDalFaultError(types::BaseMethodFault fault);

}  // namespace peldor::torvane::dal25::soap
