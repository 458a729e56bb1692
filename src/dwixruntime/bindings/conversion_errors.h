// The error lists of the conversions: the failure first, then one context error per enclosing
// level as the conversion unwinds.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::bindings::conversion {

using Errors = std::vector<base::Error>;

// A list holding the one runtime error `id`.
inline Errors Fail(std::string_view id, l10n::MessageArgs args = {}) {
  return {l10n::NewRuntimeError(id, std::move(args))};
}

// `errs` followed by the context error `id` of the enclosing level.
inline Errors Then(Errors errs, std::string_view id, l10n::MessageArgs args = {}) {
  errs.push_back(l10n::NewRuntimeError(id, std::move(args)));
  return errs;
}

}  // namespace peldor::dwixruntime::bindings::conversion
