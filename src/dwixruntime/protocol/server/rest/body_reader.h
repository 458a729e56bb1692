// The REST body readers: the request body, JSON ("application/json") or a URL-encoded form
// ("application/x-www-form-urlencoded"), read into the operation's input structure as its REST
// mapping says: the whole body into one field path, or its members into separate fields.
//
// Stateless: one mapping serves any number of requests at once; each request has its own input.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/http/server/server.h"
#include "base/json/value.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"
#include "dwixruntime/protocol/server/rest/rest_errors.h"

namespace peldor::dwixruntime::protocol::server::rest {

struct BodyReaderOptions {
  // Deepest nesting of a JSON body, and of the conversion of any body, accepted.
  size_t maxDepth = 1000;
};

// The whole body as the value of the field path `name` (`bodyParamActualName`).
Errors ParseBodyParams(const base::http::Request& request, std::string_view name,
                       data::StructValue& input, const OperationRestMetadata& mapping,
                       const BodyReaderOptions& options = {});
// The body's members into the fields `bodyFieldsMap` names.
Errors ParseBodyFieldParams(const base::http::Request& request, data::StructValue& input,
                            const OperationRestMetadata& mapping,
                            const BodyReaderOptions& options = {});

// Whether a structure on the way to the last segment is optional (the last field itself is not
// tested).
bool resolveToCheckIfOptional(const bindings::BindingTypePtr& binding,
                              std::span<const std::string> segments);

}  // namespace peldor::dwixruntime::protocol::server::rest
