/*
 * Describes a definition as a structure value, so that a type can itself be sent as data. The
 * conversion recurses through fields and element types, and each level yields a form with the same
 * four fields. A structure reference contributes only its name and its target isn't followed, so a
 * structure that refers to itself through one doesn't recurse forever.
 */
#include "dwixruntime/data/introspection.h"

#include <string>

#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"

namespace peldor::dwixruntime::data {

std::shared_ptr<StructValue> ConvertOperationDataDefinitionToDataValue(
    const DataDefinitionPtr& dataDef) {
  auto form = NewStructValue(std::string(DATA_DEFINITION));
  form->SetStringField("type", std::string(dataDef->Type().String()));

  // Unset optionals stand for whatever doesn't apply to the kind. A name that does apply replaces
  // its optional with a plain string value, not a wrapped one.
  DataValuePtr name = NewOptionalValue();
  DataValuePtr element = NewOptionalValue();
  DataValuePtr fields = NewOptionalValue();
  if (auto def = std::dynamic_pointer_cast<const FieldsDefinition>(dataDef)) {
    name = NewStringValue(def->Name());
    auto list = NewListValue();
    if (def->Fields() != nullptr) {
      for (const auto& [field, fieldDef] : *def->Fields()) {
        auto entry = NewStructValue("map-entry");
        entry->SetStringField("key", field);
        entry->SetField("value", fieldDef != nullptr
                                     ? ConvertOperationDataDefinitionToDataValue(fieldDef)
                                     : nullptr);
        list->Add(entry);
      }
    }
    // Set even when the list is empty, which tells a definition without fields from a kind that
    // can't have them.
    fields = NewOptionalValue(list);
  } else if (auto ref = std::dynamic_pointer_cast<const StructRefDefinition>(dataDef)) {
    name = NewStringValue(ref->Name());
  } else if (auto listDef = std::dynamic_pointer_cast<const ListDefinition>(dataDef)) {
    if (listDef->ElementType() != nullptr) {
      element = NewOptionalValue(ConvertOperationDataDefinitionToDataValue(listDef->ElementType()));
    }
  } else if (auto opt = std::dynamic_pointer_cast<const OptionalDefinition>(dataDef)) {
    if (opt->ElementType() != nullptr) {
      element = NewOptionalValue(ConvertOperationDataDefinitionToDataValue(opt->ElementType()));
    }
  }
  form->SetField("name", name);
  form->SetField("element_definition", element);
  form->SetField("fields", fields);
  return form;
}

}  // namespace peldor::dwixruntime::data
