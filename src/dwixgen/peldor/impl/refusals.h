// How the service implementations refuse a call: an empty result with the localized standard
// error of the message, and the one duplicate check their filters share.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwix/common/localized_error.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixgen::peldor::impl {

// An empty T and the error of `type` ("INVALID_ARGUMENT") holding the message `msgId`, with
// `args` when the message has arguments.
template <class T>
base::Result<T> Refused(const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view type,
                        std::string_view msgId,
                        std::optional<dwix::common::MessageArgs> args = std::nullopt) {
  return {T{}, dwix::common::NewLocalizedError(ctx, type, msgId, args)};
}

// Whether two of the texts are equal byte for byte.
inline bool HasDuplicate(const std::vector<std::string>& texts) {
  std::set<std::string_view> seen;
  for (const std::string& t : texts) {
    if (!seen.insert(t).second) return true;
  }
  return false;
}

}  // namespace peldor::dwixgen::peldor::impl
