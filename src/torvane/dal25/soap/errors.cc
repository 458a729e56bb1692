/*
 * Builds the errors of failed SOAP calls and sorts them. The status and fault errors carry a typed
 * payload beside their text, so the checks here can recognise an error with As instead of parsing
 * its message.
 */
#include "torvane/dal25/soap/errors.h"

#include "base/gofmt/quote.h"
#include "base/http/client/client.h"

namespace peldor::torvane::dal25::soap {

base::Error NewStatusError(std::string_view method, std::string_view path, int status_code,
                           std::string status, base::Error cause) {
  // The text and the fallback cause both read status, so they must be built before the move into
  // the payload below.
  std::string text = std::string(method) + " " + base::gofmt::Quote(path) + ": " + status;
  if (cause) {
    text += ": " + cause.Text();
  } else {
    cause = base::Error::New(status);
  }
  return base::Error::WithPayload(std::move(text), statusError{status_code, std::move(status)},
                                  std::move(cause));
}

std::string soapFaultError::Error() const {
  std::string msg = fault.String;
  if (msg.empty()) {
    // A null type means the fault has no detail record to name.
    const base::reflect::Type* detail = fault.DalFault().type();
    msg = detail == nullptr ? "unknown fault" : detail->name;
  }
  return fault.Code + ": " + msg;
}

base::Error WrapSoapFault(const Fault& fault) {
  soapFaultError err{fault};
  std::string text = err.Error();
  return base::Error::WithPayload(std::move(text), std::move(err));
}

bool IsTemporary(const base::Error& err) {
  // A status payload settles the answer alone: 502 gives true and 503 gives false, without asking
  // about time-outs.
  if (const statusError* status = err.As<statusError>()) return status->Temporary();
  return IsTimeout(err);
}

bool IsTimeout(const base::Error& err) {
  return err.As<base::http::ClientFailure>() != nullptr &&
         base::http::KindOf(err) == base::http::FailureKind::kTimeout;
}

}  // namespace peldor::torvane::dal25::soap
