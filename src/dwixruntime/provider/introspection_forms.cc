/*
 * Describes the runtime's own definitions as data values, so that a client can ask which
 * operations exist and what they take, return and report. The Def functions give the shapes of the
 * introspection replies, and the convert functions fill values of those shapes from live
 * definitions. convertMethodDefToDataValue calls convertDataDefinitionToDataValue for each input,
 * output and error, and that function calls itself for elements and fields. The last two functions
 * build the replies for names that are not found.
 */
#include "dwixruntime/provider/introspection_forms.h"

#include <string>

#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::provider {
namespace {

data::DataDefinitionPtr String() { return std::make_shared<data::StringDefinition>(); }

data::DataDefinitionPtr Optional(data::DataDefinitionPtr element) {
  return std::make_shared<data::OptionalDefinition>(std::move(element));
}

data::DataDefinitionPtr List(data::DataDefinitionPtr element) {
  return std::make_shared<data::ListDefinition>(std::move(element));
}

// A data definition can contain others of its kind, as an element or as the value of a field
// entry, so this definition refers to itself. References that carry only the name stand in for it
// while it is being built, and they are pointed at it once it exists.
std::shared_ptr<const data::StructDefinition> BuildDataDefinitionDef() {
  const std::string name(kDataDefinitionName);
  auto elementRef = data::NewStructRefDefinition(name);
  auto valueRef = data::NewStructRefDefinition(name);
  auto mapEntry = data::NewStructDefinition("map-entry", data::FieldDefinitions{
                                                             {"key", String()},
                                                             {"value", valueRef},
                                                         });
  auto def = data::NewStructDefinition(name, data::FieldDefinitions{
                                                 {"type", String()},
                                                 {"element_definition", Optional(elementRef)},
                                                 {"name", Optional(String())},
                                                 {"fields", Optional(List(mapEntry))},
                                             });
  // Both references need their target; setting only one would leave the other path unresolved. A
  // failure is logged and the definition is returned all the same.
  for (const auto& ref : {elementRef, valueRef}) {
    if (base::Error err = ref->SetTarget(def))
      log::Error("Error setting target on dataref ", err.Text());
  }
  return def;
}

std::shared_ptr<data::StructValue> MapEntry(const std::string& key,
                                            const data::DataDefinitionPtr& def) {
  // Calls back into the conversion, so a field that is itself a structure is described in full,
  // level by level. A null definition is described as an empty structure.
  auto entry = data::NewStructValue("map-entry");
  entry->SetStringField("key", key);
  entry->SetField("value", convertDataDefinitionToDataValue(
                               def != nullptr ? def : std::make_shared<data::StructDefinition>()));
  return entry;
}

}  // namespace

// Only these two kinds have a different name in introspection; the others use the name the runtime
// gives them.
std::string_view introspectionTypeMap(data::DataType kind) {
  if (kind == data::INTEGER) return "LONG";
  if (kind == data::BLOB) return "BINARY";
  return kind.String();
}

std::shared_ptr<const data::StructDefinition> getProviderInfoDef() {
  // Built anew on each call, unlike the definitions below, which are made once and shared.
  return data::NewStructDefinition(
      std::string(kProviderInfoName),
      data::FieldDefinitions{{"id", String()}, {"checksum", String()}});
}

const std::shared_ptr<const data::StructDefinition>& ServiceInfoDef() {
  // A static local is built on the first call, and C++ makes that initialization thread-safe. The
  // returned reference stays usable between calls.
  static const auto def = data::NewStructDefinition(
      std::string(kServiceInfoName), data::FieldDefinitions{{"operations", List(String())}});
  return def;
}

const std::shared_ptr<const data::StructDefinition>& OperationInfoDef() {
  // The first call also builds the data definition's shape, through DataDefinitionDef; static
  // locals make the order between them come out right.
  static const auto def = data::NewStructDefinition(
      std::string(kOperationInfoName),
      data::FieldDefinitions{{"input_definition", DataDefinitionDef()},
                             {"output_definition", DataDefinitionDef()},
                             {"error_definitions", List(DataDefinitionDef())}});
  return def;
}

const std::shared_ptr<const data::StructDefinition>& DataDefinitionDef() {
  static const auto def = BuildDataDefinitionDef();
  return def;
}

const std::vector<core::ErrorDefinitionPtr>& IntrospectionErrorDefs() {
  // These four are added to the errors of each operation that convertMethodDefToDataValue
  // describes.
  static const std::vector<core::ErrorDefinitionPtr> defs = {
      bindings::INTERNAL_SERVER_ERROR_DEF(), bindings::INVALID_ARGUMENT_ERROR_DEF(),
      bindings::NOT_FOUND_ERROR_DEF(), bindings::UNEXPECTED_INPUT_ERROR_DEF()};
  return defs;
}

// The argument must not be null, since its type is read at once; callers here put an empty
// structure definition in place of a null one. A list of integers becomes a form whose
// element_definition holds a second form of type LONG, with name and fields unset in both.
std::shared_ptr<data::StructValue> convertDataDefinitionToDataValue(
    const data::DataDefinitionPtr& dataDef) {
  auto form = data::NewStructValue(std::string(kDataDefinitionName));
  form->SetStringField("type", std::string(introspectionTypeMap(dataDef->Type())));
  // The three optionals start unset and each branch fills those that apply. All are stored at the
  // end, so the form has the same four fields for each kind.
  auto name = data::NewOptionalValue();
  auto element = data::NewOptionalValue();
  auto fields = data::NewOptionalValue();
  if (auto def = std::dynamic_pointer_cast<const data::FieldsDefinition>(dataDef)) {
    name = data::NewOptionalValue(data::NewStringValue(def->Name()));
    auto list = data::NewListValue();
    for (const std::string& field : def->FieldNames())
      list->Add(MapEntry(field, def->Field(field)));
    fields = data::NewOptionalValue(std::move(list));
  } else if (auto ref = std::dynamic_pointer_cast<const data::StructRefDefinition>(dataDef)) {
    // A reference is described by its name alone and its target is not followed. This ends the
    // recursion for definitions that contain themselves, such as the one from DataDefinitionDef.
    name = data::NewOptionalValue(data::NewStringValue(ref->Name()));
  } else if (auto list = std::dynamic_pointer_cast<const data::ListDefinition>(dataDef)) {
    // Without an element type, element_definition stays unset.
    if (list->ElementType() != nullptr) {
      element = data::NewOptionalValue(convertDataDefinitionToDataValue(list->ElementType()));
    }
  } else if (auto opt = std::dynamic_pointer_cast<const data::OptionalDefinition>(dataDef)) {
    if (opt->ElementType() != nullptr) {
      element = data::NewOptionalValue(convertDataDefinitionToDataValue(opt->ElementType()));
    }
  }
  form->SetField("name", std::move(name));
  form->SetField("element_definition", std::move(element));
  form->SetField("fields", std::move(fields));
  return form;
}

std::shared_ptr<data::StructValue> convertMethodDefToDataValue(
    const core::MethodDefinition& methodDef) {
  auto info = data::NewStructValue(std::string(kOperationInfoName));
  const auto describe = [](const data::DataDefinitionPtr& def) -> data::DataValuePtr {
    return convertDataDefinitionToDataValue(
        def != nullptr ? def : std::make_shared<data::StructDefinition>());
  };
  info->SetField("input_definition", describe(methodDef.InputDefinition()));
  info->SetField("output_definition", describe(methodDef.OutputDefinition()));
  auto errors = data::NewListValue();
  // The method's own errors come first, then the common ones. Nothing removes duplicates, so a
  // method that declares one of the four itself has it listed twice.
  for (const auto& def : methodDef.ErrorDefinitions()) errors->Add(describe(def));
  for (const auto& def : IntrospectionErrorDefs()) errors->Add(describe(def));
  info->SetField("error_definitions", std::move(errors));
  return info;
}

// The failure is returned as a result with a null output and a NOT_FOUND error value, not thrown.
core::MethodResult serviceNotFoundMethodResult(std::string_view serviceName) {
  return core::MethodResult(
      nullptr, bindings::CreateErrorValueFromMessages(
                   bindings::NOT_FOUND_ERROR_DEF(),
                   {l10n::NewRuntimeError("dwix.introspection.service.not_found",
                                          {{"serviceName", std::string(serviceName)}})}));
}

core::MethodResult operationNotFoundMethodResult(std::string_view serviceName,
                                                 std::string_view operationName) {
  // The error type is the same as for an unknown service; the message id tells the two apart, and
  // the message carries both names.
  return core::MethodResult(
      nullptr, bindings::CreateErrorValueFromMessages(
                   bindings::NOT_FOUND_ERROR_DEF(),
                   {l10n::NewRuntimeError("dwix.introspection.operation.not_found",
                                          {{"serviceName", std::string(serviceName)},
                                           {"operationName", std::string(operationName)}})}));
}

}  // namespace peldor::dwixruntime::provider
