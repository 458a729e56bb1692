// What the introspection services answer with: the structures of their outputs, the
// self-describing form of a data definition ("data_definition") and of an operation, and their
// not-found errors.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "dwixruntime/core/method_definition.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_definition.h"
#include "dwixruntime/data/struct_definition.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::provider {

inline constexpr std::string_view kProviderInfoName = "com.tuvora.std.introspection.provider.info";
inline constexpr std::string_view kServiceInfoName =
    "com.tuvora.dwix.std.introspection.service.info";
inline constexpr std::string_view kOperationInfoName =
    "com.tuvora.dwix.std.introspection.operation.info";
inline constexpr std::string_view kDataDefinitionName =
    "com.tuvora.dwix.std.introspection.operation.data_definition";
inline constexpr std::string_view kOperationInputName = "operation-input";

// The text a data_definition's "type" holds for a kind: the kind's own name but "LONG" for
// INTEGER and "BINARY" for BLOB; "" for a number outside the kinds.
std::string_view introspectionTypeMap(data::DataType kind);

// The provider-info structure: the STRING fields "id" and "checksum".
std::shared_ptr<const data::StructDefinition> getProviderInfoDef();
// The service-info structure: "operations", a LIST of STRING.
const std::shared_ptr<const data::StructDefinition>& ServiceInfoDef();
// The operation-info structure: "input_definition" and "output_definition" data_definitions,
// "error_definitions" a LIST of them.
const std::shared_ptr<const data::StructDefinition>& OperationInfoDef();
// The recursive data_definition structure; its references point at itself. Built once and kept
// for the life of the process, so the cycle it forms is never freed.
const std::shared_ptr<const data::StructDefinition>& DataDefinitionDef();

// The introspection errors every description of an operation ends with: internal_server_error,
// invalid_argument, not_found, unexpected_input.
const std::vector<core::ErrorDefinitionPtr>& IntrospectionErrorDefs();

// A data_definition structure with all four fields. A structure reference gives its name but is
// not followed, so recursive structures give a finite form. `dataDef` must not be null.
std::shared_ptr<data::StructValue> convertDataDefinitionToDataValue(
    const data::DataDefinitionPtr& dataDef);
// The operation-info structure of `methodDef`: its errors in ascending order of names, then the
// introspection errors.
std::shared_ptr<data::StructValue> convertMethodDefToDataValue(
    const core::MethodDefinition& methodDef);

// not_found "dwix.introspection.service.not_found" for `serviceName`.
core::MethodResult serviceNotFoundMethodResult(std::string_view serviceName);
// not_found "dwix.introspection.operation.not_found" for the operation of the service.
core::MethodResult operationNotFoundMethodResult(std::string_view serviceName,
                                                 std::string_view operationName);

}  // namespace peldor::dwixruntime::provider
