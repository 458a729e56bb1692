// The two ways a provider client builds its StatsProviderError: a failure it detected itself
// (systemic: an error code and free text) and a failure the provider's API reported (the API's
// messages and error type). Both return the error ready to hand back (statsprovider::ToError).
#pragma once

#include <string>
#include <vector>

#include "base/errors/error.h"
#include "statsprovider/errors.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider::statsproviderutil {

// ErrorCode `code`, ErrMsg `message`, OpID `opID`; no messages, no error type.
base::Error ConstructSystemicError(const SystemicErrorType& code, std::string message,
                                   std::string opID);

// Messages `messages`, OpID `opID`, ErrorType `errorType`; no error code, no free text.
base::Error ConstructApiError(std::vector<Message> messages, std::string opID,
                              std::string errorType);

}  // namespace peldor::statsprovider::statsproviderutil
