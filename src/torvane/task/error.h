// The failure of a server task: the task's localized fault. Its text is the server's localized
// message; Fault gives the fault record, which callers test by kind (types::PartOf).
#pragma once

#include <string>

#include "base/errors/error.h"
#include "torvane/dal25/types/fault.h"

namespace peldor::torvane::task {

namespace types = dal25::types;

// The payload of the error.
struct Error {
  types::LocalizedMethodFault fault;

  std::string Text() const { return fault.LocalizedMessage; }
  const types::BaseMethodFault& Fault() const { return fault.Fault; }
};

base::Error NewError(types::LocalizedMethodFault fault);

}  // namespace peldor::torvane::task
