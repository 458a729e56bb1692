/*
 * Finds a record's absent required members through reflection and gathers them into one error.
 */
#include "base/openapi/model.h"

namespace peldor::base::openapi {

Error RequiredFailure(std::string name, std::string in) {
  // Built before both strings are moved into the payload.
  std::string text = name + " in " + in + " is required";
  return Error::WithPayload(std::move(text), ValidationFailure{std::move(name), std::move(in)});
}

Error ValidateRecord(reflect::Value model) {
  CompositeValidationError failures;
  const reflect::Type* type = model.type();
  for (size_t i = 0; i < type->fields.size(); ++i) {
    const reflect::Field& field = type->fields[i];
    // Only optional members can be nil, and those are the required ones.
    if (!model.Field(i).IsNil()) continue;
    // Failures use the JSON name, such as "label" for Label; a field without one goes by its
    // member name.
    std::string name = field.tag.Get("json").name;
    failures.Errors.push_back(RequiredFailure(name.empty() ? field.name : name, "body"));
  }
  if (failures.Errors.empty()) return {};
  return Error::WithPayload("validation failure list", std::move(failures));
}

}  // namespace peldor::base::openapi
