/*
 * Fills a StatsProviderError from the caller's parts and passes it through ToError; the record
 * inside stays reachable with As<StatsProviderError>(). Members that a function does not set keep
 * their defaults.
 */
#include "statsprovider/statsproviderutil/errors.h"

#include <utility>

namespace peldor::statsprovider::statsproviderutil {

base::Error ConstructSystemicError(const SystemicErrorType& code, std::string message,
                                   std::string opID) {
  StatsProviderError spErr;
  // The code is only borrowed, so its text is copied, while the by-value strings are moved.
  spErr.ErrorCode = code.str();
  spErr.ErrMsg = std::move(message);
  spErr.OpID = std::move(opID);
  return ToError(std::move(spErr));
}

base::Error ConstructApiError(std::vector<Message> messages, std::string opID,
                              std::string errorType) {
  StatsProviderError spErr;
  spErr.Messages = std::move(messages);
  spErr.OpID = std::move(opID);
  spErr.ErrorType = std::move(errorType);
  return ToError(std::move(spErr));
}

}  // namespace peldor::statsprovider::statsproviderutil
