/*
 * Assembles a method's error map and answers lookups and the text form from it.
 * NewMethodDefinition checks the input and output, merges the implicit errors with the method's
 * own and passes the finished map to a definition that is then only read. When the input or output
 * is absent, the definition has a null map, which the readers treat as no errors.
 */
#include "dwixruntime/core/method_definition.h"

#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::core {
namespace {

// Built on first use, after the standard error definitions exist.
const std::vector<ErrorDefinitionPtr>& AllowedErrors() {
  // A function-local static is initialized once, even if several threads make the first call
  // together.
  static const std::vector<ErrorDefinitionPtr> allowed = {
      bindings::INTERNAL_SERVER_ERROR_DEF(), bindings::INVALID_ARGUMENT_ERROR_DEF(),
      bindings::UNEXPECTED_INPUT_ERROR_DEF(), bindings::OP_NOT_FOUND_ERROR_DEF()};
  return allowed;
}

}  // namespace

std::vector<ErrorDefinitionPtr> MethodDefinition::ErrorDefinitions() const {
  std::vector<ErrorDefinitionPtr> defs;
  if (errorDefinitionMap_ == nullptr) return defs;
  defs.reserve(errorDefinitionMap_->size());
  // Map order decides the result, so String() does not depend on the order in which a method
  // listed its errors.
  for (const auto& [name, def] : *errorDefinitionMap_) defs.push_back(def);
  return defs;
}

ErrorDefinitionPtr MethodDefinition::ErrorDefinition(std::string_view errorName) const {
  if (errorDefinitionMap_ != nullptr) {
    auto it = errorDefinitionMap_->find(std::string(errorName));
    if (it != errorDefinitionMap_->end()) return it->second;
  }
  // Gives an object with an empty name instead of null, so callers can dereference the result
  // without a check.
  return std::make_shared<data::ErrorDefinition>();
}

bool MethodDefinition::HasErrorDefinition(std::string_view errorName) const {
  return errorDefinitionMap_ != nullptr && errorDefinitionMap_->contains(std::string(errorName));
}

std::string MethodDefinition::String() const {
  std::string text;
  if (!id_.IsEmpty()) text += "Name: " + id_.FullyQualifiedName();
  if (input_ != nullptr) {
    text += "Input: ";
    text += input_->String();
  }
  if (output_ != nullptr) {
    text += "Output: ";
    text += output_->String();
  }
  for (const ErrorDefinitionPtr& def : ErrorDefinitions()) text += "Error: " + def->Name();
  return text;
}

MethodDefinitionPtr NewMethodDefinition(MethodIdentifier id, data::DataDefinitionPtr input,
                                        data::DataDefinitionPtr output,
                                        const std::vector<ErrorDefinitionPtr>& errorDefs) {
  if (input == nullptr) {
    log::Errorf("Input data definition of the MethodIdentifier: %s is missing.",
                id.FullyQualifiedName());
    // The id is dropped as well, so String() of this result is empty and the log line is the only
    // trace of the method.
    return std::make_shared<MethodDefinition>();
  }
  if (output == nullptr) {
    log::Errorf("Output data definition of the MethodIdentifier: %s is missing.",
                id.FullyQualifiedName());
    return std::make_shared<MethodDefinition>();
  }
  auto errors = std::make_shared<std::map<std::string, ErrorDefinitionPtr>>();
  // The implicit errors must go in first: the assignment in the next loop then lets a method's own
  // definition win.
  for (const ErrorDefinitionPtr& def : AllowedErrors()) errors->insert_or_assign(def->Name(), def);
  for (const ErrorDefinitionPtr& def : errorDefs) {
    // Null entries are skipped, since the name is read through the pointer.
    if (def != nullptr) errors->insert_or_assign(def->Name(), def);
  }
  return std::make_shared<MethodDefinition>(std::move(id), std::move(input), std::move(output),
                                            std::move(errors));
}

}  // namespace peldor::dwixruntime::core
