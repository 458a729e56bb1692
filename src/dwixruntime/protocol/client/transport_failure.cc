/*
 * Sorts a failed HTTP exchange by its kind into a standard error and a message id, and keeps the
 * failure's text as errMsg.
 */
#include "dwixruntime/protocol/client/json_rpc_http_protocol.h"
#include "dwixruntime/protocol/client/response_error.h"

namespace peldor::dwixruntime::protocol::client {

base::Error TransportFailure(const base::Error& err) {
  l10n::MessageArgs args{{"errMsg", err.Text()}};
  // Only a time-out gets the timed-out error; the other kinds are reported as service unavailable
  // and differ by message id.
  switch (base::http::KindOf(err)) {
    case base::http::FailureKind::kTimeout:
      return NewResponseError(bindings::TIMEDOUT_ERROR_DEF(), "dwix.server.timedout",
                              std::move(args));
    case base::http::FailureKind::kBadCertificate:
      return NewResponseError(bindings::SERVICE_UNAVAILABLE_ERROR_DEF(),
                              "dwix.security.authentication.certificate.invalid", std::move(args));
    // Both kinds share one message, so a refused connection reads the same as another network
    // failure.
    case base::http::FailureKind::kNetwork:
    case base::http::FailureKind::kRefused:
      return NewResponseError(bindings::SERVICE_UNAVAILABLE_ERROR_DEF(), "dwix.server.unavailable",
                              std::move(args));
    // Kinds without a case of their own land here, so each failure still becomes a response error.
    default:
      return NewResponseError(bindings::SERVICE_UNAVAILABLE_ERROR_DEF(),
                              "dwix.protocol.client.request.error", std::move(args));
  }
}

}  // namespace peldor::dwixruntime::protocol::client
