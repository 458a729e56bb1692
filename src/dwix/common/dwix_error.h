// DwixError: a failed validation as the service implementations' helpers hand it back (no
// failure: no record), turned into the call's error only by the service that holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors/error.h"
#include "dwix/common/localized_error.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwix::common {

struct DwixError {
  // One of the error type names NewLocalizedError takes ("INVALID_ARGUMENT").
  std::string ErrorType;
  // "com.tuvora.peldor." and the message's short name.
  std::string MsgId;
  // The message's arguments by name; absent for a message without arguments.
  std::optional<MessageArgs> MapString;
};

// The refusal of a request's member: INVALID_ARGUMENT with the message `msgId` and, when given,
// its arguments.
inline DwixError InvalidArgument(std::string_view msgId,
                                 std::optional<MessageArgs> args = std::nullopt) {
  return {std::string(kErrorTypeInvalidArgument), std::string(msgId), std::move(args)};
}

// The localized error `failure` stands for, made for the call of `ctx` (NewLocalizedError).
base::Error NewLocalizedError(const dwixruntime::core::ExecutionContextPtr& ctx,
                              const DwixError& failure);

}  // namespace peldor::dwix::common
