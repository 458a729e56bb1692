/*
 * Turns one constant list of error names and type texts into shared, read-only error definitions
 * and the lookup maps over them. The first call to an accessor or to either map getter runs
 * StdTables, which creates a definition per row through CreateStdErrorDefinition and then fills
 * both maps. The accessors pick their definition by fixed position, so the row order of the list
 * and the accessor indexes must change together. CreateStdErrorDefinition also serves names
 * outside the list, and what it makes for them is not added to the tables.
 */
#include "dwixruntime/bindings/std_errors.h"

#include <array>

#include "dwixruntime/bindings/localizable_message.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::bindings {
namespace {

constexpr std::string_view kPrefix = "com.tuvora.dwix.std.errors.";

// The errors in the order they are created: name after the prefix, and error type.
struct StdError {
  const char* name;
  const char* errorType;
};
// A row's position, counted from 0, is the index its accessor uses: not_found is row 12 and
// NOT_FOUND_ERROR_DEF returns defs[12]. A row added in the middle shifts the later ones. The size
// is repeated in Tables::defs; with fewer rows than the size, the remaining names would be null
// and could not be joined to the prefix.
constexpr std::array<StdError, 25> kStdErrors = {{
    {"already_exists", "ALREADY_EXISTS"},
    {"already_in_desired_state", "ALREADY_IN_DESIRED_STATE"},
    {"canceled", "CANCELED"},
    {"concurrent_change", "CONCURRENT_CHANGE"},
    {"error", "ERROR"},
    {"feature_in_use", "FEATURE_IN_USE"},
    {"internal_server_error", "INTERNAL_SERVER_ERROR"},
    {"invalid_argument", "INVALID_ARGUMENT"},
    {"invalid_element_configuration", "INVALID_ELEMENT_CONFIGURATION"},
    {"invalid_element_type", "INVALID_ELEMENT_TYPE"},
    {"invalid_request", "INVALID_REQUEST"},
    {"not_allowed_in_current_state", "NOT_ALLOWED_IN_CURRENT_STATE"},
    {"not_found", "NOT_FOUND"},
    {"operation_not_found", "OPERATION_NOT_FOUND"},
    {"resource_busy", "RESOURCE_BUSY"},
    {"resource_in_use", "RESOURCE_IN_USE"},
    {"resource_inaccessible", "RESOURCE_INACCESSIBLE"},
    {"service_unavailable", "SERVICE_UNAVAILABLE"},
    {"timed_out", "TIMED_OUT"},
    {"unable_to_allocate_resource", "UNABLE_TO_ALLOCATE_RESOURCE"},
    {"unauthenticated", "UNAUTHENTICATED"},
    {"unauthorized", "UNAUTHORIZED"},
    {"unexpected_input", "UNEXPECTED_INPUT"},
    {"unsupported", "UNSUPPORTED"},
    {"unverified_peer", "UNVERIFIED_PEER"},
}};

std::shared_ptr<const data::StructDefinition> DeriveLocalizableMessageDefinition() {
  auto [def, errs] = TypeConverter().ConvertToDataDefinition(LocalizableMessageType());
  // The cast gives null both for a null definition and for one of another kind, so the check below
  // covers these along with reported errors.
  auto structure = std::dynamic_pointer_cast<const data::StructDefinition>(def);
  if (!errs.empty() || structure == nullptr) {
    log::Error("Error creating definition for LocalizableMessage");
    // An empty structure instead of null, so that the result can be used as a list's element type
    // without a null test.
    return std::make_shared<data::StructDefinition>();
  }
  return structure;
}

struct Tables {
  // Keeps the row order for the accessors; errorMap holds the same pointers, so both ways lead to
  // one object per error.
  std::array<ErrorDefinitionPtr, 25> defs;
  std::map<std::string, ErrorDefinitionPtr, std::less<>> errorMap;
  std::map<std::string, std::string, std::less<>> errorTypeMap;
};

const Tables& StdTables() {
  // A function-local static: built once, and threads arriving first wait for it.
  static const Tables tables = [] {
    Tables t;
    for (size_t i = 0; i < kStdErrors.size(); ++i) {
      t.defs[i] = CreateStdErrorDefinition(std::string(kPrefix) + kStdErrors[i].name);
    }
    // The keys come from the definitions, while the loop below joins prefix and name again; both
    // must give the same full name, or a name found in one map is missing from the other. As
    // emplace keeps the first entry of a repeated key, a duplicate row would leave fewer than 25
    // entries.
    for (const ErrorDefinitionPtr& def : t.defs) t.errorMap.emplace(def->Name(), def);
    for (const StdError& e : kStdErrors) {
      t.errorTypeMap.emplace(std::string(kPrefix) + e.name, e.errorType);
    }
    return t;
  }();
  return tables;
}

}  // namespace

const std::shared_ptr<const data::StructDefinition>& LocalizableMessageDefinition() {
  static const std::shared_ptr<const data::StructDefinition> def =
      DeriveLocalizableMessageDefinition();
  return def;
}

// Derives the message structure on each call instead of reading LocalizableMessageDefinition(), so
// filling the tables runs the conversion 25 times and a failing conversion is logged 25 times.
ErrorDefinitionPtr CreateStdErrorDefinition(std::string name) {
  data::FieldDefinitions fields = {
      {"messages", std::make_shared<data::ListDefinition>(DeriveLocalizableMessageDefinition())},
      {"data", std::make_shared<data::OptionalDefinition>(data::NewDynamicStructDefinition())},
      {"error_type",
       std::make_shared<data::OptionalDefinition>(std::make_shared<data::StringDefinition>())},
  };
  return data::NewErrorDefinition(std::move(name), std::move(fields));
}

const ErrorDefinitionPtr& ALREADY_EXISTS_ERROR_DEF() { return StdTables().defs[0]; }
const ErrorDefinitionPtr& ALREADY_IN_DESIRED_STATE_ERROR_DEF() { return StdTables().defs[1]; }
const ErrorDefinitionPtr& CANCELED_ERROR_DEF() { return StdTables().defs[2]; }
const ErrorDefinitionPtr& CONCURRENT_CHANGE_ERROR_DEF() { return StdTables().defs[3]; }
// The accessor's name differs from its row here: index 4 is "error". The same goes for
// OP_NOT_FOUND at 13, which is "operation_not_found", and TIMEDOUT at 18, which is "timed_out".
const ErrorDefinitionPtr& STANDARD_ERROR_DEF() { return StdTables().defs[4]; }
const ErrorDefinitionPtr& FEATURE_IN_USE_ERROR_DEF() { return StdTables().defs[5]; }
const ErrorDefinitionPtr& INTERNAL_SERVER_ERROR_DEF() { return StdTables().defs[6]; }
const ErrorDefinitionPtr& INVALID_ARGUMENT_ERROR_DEF() { return StdTables().defs[7]; }
const ErrorDefinitionPtr& INVALID_ELEMENT_CONFIGURATION_ERROR_DEF() { return StdTables().defs[8]; }
const ErrorDefinitionPtr& INVALID_ELEMENT_TYPE_ERROR_DEF() { return StdTables().defs[9]; }
const ErrorDefinitionPtr& INVALID_REQUEST_ERROR_DEF() { return StdTables().defs[10]; }
const ErrorDefinitionPtr& NOT_ALLOWED_IN_CURRENT_STATE_ERROR_DEF() { return StdTables().defs[11]; }
const ErrorDefinitionPtr& NOT_FOUND_ERROR_DEF() { return StdTables().defs[12]; }
const ErrorDefinitionPtr& OP_NOT_FOUND_ERROR_DEF() { return StdTables().defs[13]; }
const ErrorDefinitionPtr& RESOURCE_BUSY_ERROR_DEF() { return StdTables().defs[14]; }
const ErrorDefinitionPtr& RESOURCE_IN_USE_ERROR_DEF() { return StdTables().defs[15]; }
const ErrorDefinitionPtr& RESOURCE_INACCESSIBLE_ERROR_DEF() { return StdTables().defs[16]; }
const ErrorDefinitionPtr& SERVICE_UNAVAILABLE_ERROR_DEF() { return StdTables().defs[17]; }
const ErrorDefinitionPtr& TIMEDOUT_ERROR_DEF() { return StdTables().defs[18]; }
const ErrorDefinitionPtr& UNABLE_TO_ALLOCATE_RESOURCE_ERROR_DEF() { return StdTables().defs[19]; }
const ErrorDefinitionPtr& UNAUTHENTICATED_ERROR_DEF() { return StdTables().defs[20]; }
const ErrorDefinitionPtr& UNAUTHORIZED_ERROR_DEF() { return StdTables().defs[21]; }
const ErrorDefinitionPtr& UNEXPECTED_INPUT_ERROR_DEF() { return StdTables().defs[22]; }
const ErrorDefinitionPtr& UNSUPPORTED_ERROR_DEF() { return StdTables().defs[23]; }
const ErrorDefinitionPtr& UNVERIFIED_PEER_ERROR_DEF() { return StdTables().defs[24]; }

const std::map<std::string, ErrorDefinitionPtr, std::less<>>& ERROR_MAP() {
  return StdTables().errorMap;
}

const std::map<std::string, std::string, std::less<>>& ERROR_TYPE_MAP() {
  return StdTables().errorTypeMap;
}

}  // namespace peldor::dwixruntime::bindings
