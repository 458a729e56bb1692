// The failures of the management server's REST services that callers tell apart: a failed HTTP
// status and a refused login. Both travel as payloads of base::Error, so a caller tests for them
// with err.As<ErrHTTPFailure>() or err.As<ErrUnauthenticated>() anywhere along a chain.
#pragma once

#include <string>

#include "base/errors/error.h"

namespace peldor::sltservices {

// An answer with status 300 or higher.
struct ErrHTTPFailure {
  // The request's full address.
  std::string URL;
  int Code = 0;
  // The status line as received ("401 Unauthorized").
  std::string Message;
};

// A login the server refused.
struct ErrUnauthenticated {
  // The user name of a basic login, or "SAML".
  std::string identity;
};

// "HTTP request failed; url: <url>, code: <code>, message: '<message>'".
base::Error NewHTTPFailure(ErrHTTPFailure failure);
// "Authentication failed; <identity>".
base::Error NewUnauthenticated(std::string identity);

// Whether `err` carries an ErrHTTPFailure with status `code`.
bool IsHTTPStatus(const base::Error& err, int code);

}  // namespace peldor::sltservices
