// The REST parameter readers: the path variables, the headers and the query of a request read
// into the operation's input structure ("operation-input") as its REST mapping says. Each returns
// its errors, empty on success; the caller stops at the first source that fails and discards the
// partly filled input.
//
// Stateless: one mapping serves any number of requests at once; each request has its own input.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/http/server/server.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"
#include "dwixruntime/protocol/server/rest/rest_errors.h"

namespace peldor::dwixruntime::protocol::server::rest {

// The URL template variables the router matched (name to raw text).
using PathVariables = std::map<std::string, std::string, std::less<>>;
// Field path to the value read for it.
using ParamValues = std::map<std::string, data::DataValuePtr, std::less<>>;

Errors ParsePathParams(const base::http::Request& request, const PathVariables& vars,
                       data::StructValue& input, const OperationRestMetadata& mapping);
Errors ParseHeaderParams(const base::http::Request& request, data::StructValue& input,
                         const OperationRestMetadata& mapping);
Errors ParseQueryParams(const base::http::Request& request, data::StructValue& input,
                        const OperationRestMetadata& mapping);

// The values one source gives, by field path, or the errors that stopped it.
struct ParamResult {
  ParamValues values;
  Errors errors;
};
ParamResult PathDataValueMap(const PathVariables& vars, const OperationRestMetadata& mapping);
ParamResult HeaderDataValueMap(const base::http::Request& request,
                               const OperationRestMetadata& mapping);
ParamResult QueryDataValueMap(const base::http::Request& request,
                              const OperationRestMetadata& mapping);

// Where the readers meet the body reader: the kind of source a text comes from.
enum class SourceKind { kPath, kHeader, kQuery };

// Texts of one wire name as a value under `binding`; no value (and no error) where the binding
// gives none. `insideOptional` is set below an optional.
data::DataValuePtr convertRequestParamToDataValue(
    std::string_view name, const std::vector<std::optional<std::string>>& texts,
    const bindings::BindingTypePtr& binding, SourceKind kind, bool insideOptional, Errors& errors);

}  // namespace peldor::dwixruntime::protocol::server::rest
