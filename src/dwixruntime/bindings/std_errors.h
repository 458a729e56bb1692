// The 25 standard errors of the dwix framework: their definitions (each named
// "com.tuvora.dwix.std.errors." and the error's name, each with exactly the fields "messages",
// "data" and "error_type") and the tables by full name.
//
// Everything here is built once, on first use, in the order of the list below, also when several
// threads arrive first; afterwards it is only read, from any thread, without a lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dwixruntime/data/struct_definition.h"

namespace peldor::dwixruntime::bindings {

using ErrorDefinitionPtr = std::shared_ptr<const data::ErrorDefinition>;

// An error definition of that name with the three standard fields: "messages" (a list of the
// localizable-message structure), "data" (an optional dynamic structure) and "error_type" (an
// optional text). A localizable-message definition that cannot be derived is logged and replaced
// by an empty structure definition.
ErrorDefinitionPtr CreateStdErrorDefinition(std::string name);

// The localizable-message structure definition the standard errors' "messages" hold.
const std::shared_ptr<const data::StructDefinition>& LocalizableMessageDefinition();

const ErrorDefinitionPtr& ALREADY_EXISTS_ERROR_DEF();
const ErrorDefinitionPtr& ALREADY_IN_DESIRED_STATE_ERROR_DEF();
const ErrorDefinitionPtr& CANCELED_ERROR_DEF();
const ErrorDefinitionPtr& CONCURRENT_CHANGE_ERROR_DEF();
const ErrorDefinitionPtr& STANDARD_ERROR_DEF();
const ErrorDefinitionPtr& FEATURE_IN_USE_ERROR_DEF();
const ErrorDefinitionPtr& INTERNAL_SERVER_ERROR_DEF();
const ErrorDefinitionPtr& INVALID_ARGUMENT_ERROR_DEF();
const ErrorDefinitionPtr& INVALID_ELEMENT_CONFIGURATION_ERROR_DEF();
const ErrorDefinitionPtr& INVALID_ELEMENT_TYPE_ERROR_DEF();
const ErrorDefinitionPtr& INVALID_REQUEST_ERROR_DEF();
const ErrorDefinitionPtr& NOT_ALLOWED_IN_CURRENT_STATE_ERROR_DEF();
const ErrorDefinitionPtr& NOT_FOUND_ERROR_DEF();
const ErrorDefinitionPtr& OP_NOT_FOUND_ERROR_DEF();
const ErrorDefinitionPtr& RESOURCE_BUSY_ERROR_DEF();
const ErrorDefinitionPtr& RESOURCE_IN_USE_ERROR_DEF();
const ErrorDefinitionPtr& RESOURCE_INACCESSIBLE_ERROR_DEF();
const ErrorDefinitionPtr& SERVICE_UNAVAILABLE_ERROR_DEF();
const ErrorDefinitionPtr& TIMEDOUT_ERROR_DEF();
const ErrorDefinitionPtr& UNABLE_TO_ALLOCATE_RESOURCE_ERROR_DEF();
const ErrorDefinitionPtr& UNAUTHENTICATED_ERROR_DEF();
const ErrorDefinitionPtr& UNAUTHORIZED_ERROR_DEF();
const ErrorDefinitionPtr& UNEXPECTED_INPUT_ERROR_DEF();
const ErrorDefinitionPtr& UNSUPPORTED_ERROR_DEF();
const ErrorDefinitionPtr& UNVERIFIED_PEER_ERROR_DEF();

// Full error name to its definition, and to its error-type text ("NOT_FOUND",
// "OPERATION_NOT_FOUND", "TIMED_OUT", "ERROR", ...); 25 entries each.
const std::map<std::string, ErrorDefinitionPtr, std::less<>>& ERROR_MAP();
const std::map<std::string, std::string, std::less<>>& ERROR_TYPE_MAP();

}  // namespace peldor::dwixruntime::bindings
