// The failures of the SOAP client that callers tell apart: a reply with an unexpected status, a
// fault in the reply, and a root-certificate file without a certificate.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "torvane/dal25/soap/envelope.h"

namespace peldor::torvane::dal25::soap {

// The payload of the error of a reply whose status is neither 200 nor 500 (or 500 without a
// fault). The error reads `POST "/sdk": 503 Service Unavailable`: the method, the endpoint's
// path and the status line; with a cause (a 500 whose body could not be read), its text follows
// after ": ", and the error wraps it.
struct statusError {
  int StatusCode = 0;
  std::string Status;  // "503 Service Unavailable"

  bool Temporary() const { return StatusCode == 502; }
};

base::Error NewStatusError(std::string_view method, std::string_view path, int status_code,
                           std::string status, base::Error cause = {});

// The payload of the error of a reply that carried a fault: "<code>: <string>", where an empty
// fault string gives way to the type name of the detail's fault record, or "unknown fault".
struct soapFaultError {
  soap::Fault fault;

  std::string Error() const;
};

base::Error WrapSoapFault(const Fault& fault);

// The payload of SetRootCAs' error for a file without a usable certificate.
struct errInvalidCACertificate {
  std::string File;

  std::string Error() const {
    return "invalid certificate '" + File + "', cannot be used as a trusted CA certificate";
  }
};

// True for an error worth repeating the call for: a 502 reply or a transport time-out.
bool IsTemporary(const base::Error& err);
// True for a transport time-out (a context deadline counts as one); never for a reply.
bool IsTimeout(const base::Error& err);

}  // namespace peldor::torvane::dal25::soap
