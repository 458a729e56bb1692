// The first of the errors a REST reader raised: its text and its message id ("" when none).
#pragma once

#include <string>

#include "dwixruntime/l10n/error.h"
#include "dwixruntime/protocol/server/rest/rest_errors.h"

namespace peldor::dwixruntime::protocol::server::rest {

inline std::string FirstText(const Errors& errs) { return errs.empty() ? "" : errs.front().Text(); }

inline std::string FirstId(const Errors& errs) {
  const auto* r = errs.empty() ? nullptr : l10n::AsRuntimeError(errs.front());
  return r ? r->ID() : "";
}

}  // namespace peldor::dwixruntime::protocol::server::rest
