/*
 * Stores the status as a typed payload and finds it again by that type, with 500 as the fallback.
 */
#include "base/http/status_error.h"

#include <utility>

namespace peldor::base::http {

Error NewStatusError(int code, std::string message) {
  return Error::WithPayload(std::move(message), StatusError{code});
}

int StatusOf(const Error& err) {
  const StatusError* status = err.As<StatusError>();
  return status != nullptr ? status->Code : 500;
}

}  // namespace peldor::base::http
