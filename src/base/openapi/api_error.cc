/*
 * Turns an unexpected answer into an error that carries it as payload.
 */
#include "base/openapi/api_error.h"

#include <utility>

namespace peldor::base::openapi {

Error NewAPIError(std::string operationName, http::ClientResponse response, int code) {
  // Built first, because operationName is moved away below.
  std::string text = operationName + " (status " + std::to_string(code) + ")";
  return Error::WithPayload(std::move(text),
                            APIError{std::move(operationName), std::move(response), code});
}

}  // namespace peldor::base::openapi
