// The failure of an answer whose status the operation does not list.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/client/client.h"

namespace peldor::base::openapi {

inline constexpr std::string_view kUnlistedStatus =
    "response status code does not match any response statuses defined for this endpoint in the "
    "swagger spec";

// The payload of the error (Error::As<APIError>()), with the whole answer.
struct APIError {
  std::string OperationName;  // what went wrong
  http::ClientResponse Response;
  int Code = 0;
};

// An error whose text is `operationName` followed by " (status <code>)".
Error NewAPIError(std::string operationName, http::ClientResponse response, int code);

}  // namespace peldor::base::openapi
