/*
 * Makes the client's failures and turns them into method results. NewResponseError attaches a
 * standard error definition as the payload of a base::Error, and ErrorResult looks for that
 * payload to build the error value. An error without it goes through NewResponseHandlingError
 * first, which attaches one.
 */
#include "dwixruntime/protocol/client/response_error.h"

#include <utility>

#include "base/sync/chan.h"
#include "dwixruntime/bindings/error_values.h"

namespace peldor::dwixruntime::protocol::client {

base::Error NewResponseError(const bindings::ErrorDefinitionPtr& definition,
                             std::string_view messageId, l10n::MessageArgs args) {
  base::Error message = l10n::NewRuntimeError(messageId, std::move(args));
  return base::Error::WithPayload(message.Text(), ResponseErrorDefinition{definition}, message);
}

base::Error NewResponseHandlingError(std::string_view errMsg) {
  return NewResponseError(bindings::INTERNAL_SERVER_ERROR_DEF(),
                          "dwix.protocol.client.response.error", {{"errMsg", std::string(errMsg)}});
}

core::MethodResult ErrorResult(const base::Error& responseError) {
  const auto* marked = responseError.As<ResponseErrorDefinition>();
  // The recursion is one level deep, since NewResponseHandlingError returns an error that carries
  // the payload.
  if (marked == nullptr) return ErrorResult(NewResponseHandlingError(responseError.Text()));
  return core::NewMethodResult(nullptr, bindings::CreateErrorValueFromMessages(
                                            marked->definition, {responseError.Unwrap()}));
}

core::MethodResult SingleResultStream(core::MethodResult result) {
  // Room for one item lets TrySend store the result before there is a receiver; closing comes
  // after, so the item is still delivered.
  base::Chan<core::MethodResult> stream(1);
  stream.TrySend(std::move(result));
  stream.Close();
  core::MethodResult wrapped;
  wrapped.SetResponseStream(std::move(stream));
  return wrapped;
}

}  // namespace peldor::dwixruntime::protocol::client
