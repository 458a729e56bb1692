// The REST mapping of an operation as a generated client describes it: the few facts that vary
// between operations, from which NewRestMetadata fills the whole OperationRestMetadata.
//
//   NewRestMetadata(*streamAttachInputType(),
//                   {.httpMethod = "POST",
//                    .urlTemplate = "/stats/provider/queries/{query}/stream",
//                    .pathParams = {{"query", "query"}},
//                    .dispatchParam = "action=attach",
//                    .bodyParam = "spec",
//                    .successCode = 200,
//                    .errorCodes = {{errors::kNotFound.id, 404}, ...}});
//
// The mapping has no query, header or dispatch-header parameters, no result headers, no consumed
// media type and no response body name; the field "challenge" of the unauthenticated error
// travels as the response header "WWW-Authenticate".
#pragma once

#include <cstdint>
#include <string>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"

namespace peldor::dwixlib::client {

struct RestMapping {
  std::string httpMethod{};   // "POST"
  std::string urlTemplate{};  // with variables written "{query}"
  // Input field to the URL template variable that carries it.
  dwixruntime::protocol::NameMap pathParams{};
  // Fixed query text that selects the operation ("action=attach"); empty for none.
  std::string dispatchParam{};
  // The input field the whole body fills; empty for an operation without body.
  std::string bodyParam{};
  int64_t successCode = 200;
  // Each declared error id with its HTTP status.
  dwixruntime::protocol::StatusMap errorCodes{};
};

// The REST mapping of the operation whose "operation-input" structure is `input`.
dwixruntime::protocol::OperationRestMetadata NewRestMetadata(
    const dwixruntime::bindings::StructType& input, RestMapping mapping);

}  // namespace peldor::dwixlib::client
