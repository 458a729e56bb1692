// The REST mapping of the services' operations. A service table gives, per operation, only what
// is its own: the HTTP method, the URL template and which request value (path variable, query
// parameter, header, the whole body) fills which input; everything else of the operation's
// OperationRestMetadata follows from the operation:
//   - fields and fieldNameMap: the input structure's fields and native names;
//   - paramsTypeMap: the binding of every value a request carries, keyed like the table's maps
//     by its path in the input: a parameter's wire name ("id") or a field of a structure parameter
//     ("filter.page"); a field of an optional structure is bound as optional;
//   - successCode: 200 for GET, 201 for POST, 204 for DELETE and PATCH (0 without a method);
//   - errorCodeMap: each declared error's status by the services' own table (error 500,
//     invalid_argument 400, not_found 404, service_unavailable 503,
//     unable_to_allocate_resource 500, unauthenticated 401, unauthorized 403);
//   - errorHeadersNameMap: unauthenticated's field "challenge" to the header "WWW-Authenticate".
// No operation of the services uses dispatch headers, body fields, a dispatch parameter, a
// consumed media type, a response body name or result headers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"

namespace peldor::dwixgen::peldor {

// Where an operation's inputs travel in a REST request, each keyed by its path in the input.
struct RestMapping {
  std::string httpMethod = {};   // "GET", "POST", "DELETE" or "PATCH"; empty: no REST mapping
  std::string urlTemplate = {};  // "/stats/endpoints/{id}"
  dwixruntime::protocol::NameMap pathParams = {};    // "id" -> "id" (a variable of the template)
  dwixruntime::protocol::NameMap queryParams = {};   // "filter.resources" -> "rsrcs"
  dwixruntime::protocol::NameMap headerParams = {};  // input path -> header name
  std::string bodyParam = {};  // the parameter that is the whole request body, or empty
};

// The OperationRestMetadata of an operation with the input `inputType` (the "operation-input"
// structure of `parameters`) declaring the errors `errorIds`. A mapping that names an input path
// the operation lacks, a path variable its template lacks, a method the services do not use or
// an error outside the services' table is a fault of the code: it raises base::Panic, naming
// `operation`.
dwixruntime::protocol::OperationRestMetadata NewRestMetadata(
    std::string_view operation, const RestMapping& mapping,
    const dwixruntime::bindings::StructType& inputType,
    std::span<const dwixruntime::bindings::FieldBinding> parameters,
    std::span<const std::string> errorIds);

}  // namespace peldor::dwixgen::peldor
