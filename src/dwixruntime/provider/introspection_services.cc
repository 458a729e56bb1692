/*
 * Answers introspection calls from a table of operations that each derived class fills in its
 * constructor. AddOperation stores a generated method definition beside its handler; Definition,
 * MethodDefinition and Invoke only read that table, so what is described and what can be called
 * stay in step. The handlers keep no data of their own: they read STRING inputs through InputText
 * and ask the APIIntrospection reference, which must outlive the interface. Unknown ids come back
 * as error values in the result.
 */
#include "dwixruntime/provider/introspection_services.h"

#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"
#include "dwixruntime/provider/introspection_forms.h"

namespace peldor::dwixruntime::provider {

core::InterfaceDefinition IntrospectionApiInterface::Definition() const {
  std::map<std::string, core::MethodIdentifier> methodIds;
  for (const auto& [name, operation] : methods_)
    methodIds.emplace(name, core::MethodIdentifier(interfaceId_, name));
  return core::InterfaceDefinition(interfaceId_, std::move(methodIds));
}

core::MethodResult IntrospectionApiInterface::Invoke(const core::ExecutionContextPtr&,
                                                     const core::MethodIdentifier& methodId,
                                                     const data::DataValuePtr& input) {
  // Going through MethodDefinition refuses a foreign interface id as well as an unknown name. Once
  // it is non-null the name is known to be in methods_, so the find below can be dereferenced
  // unchecked.
  if (MethodDefinition(methodId) == nullptr) {
    return core::MethodResult(
        nullptr, bindings::CreateErrorValueFromMessageId(bindings::OP_NOT_FOUND_ERROR_DEF(),
                                                         "dwix.method.input.invalid.method",
                                                         {{"methodId", methodId.Name()}}));
  }
  return methods_.find(methodId.Name())->second.handler(input);
}

core::MethodDefinitionPtr IntrospectionApiInterface::MethodDefinition(
    const core::MethodIdentifier& methodId) const {
  // The name alone is not enough: "get" exists in three services, so an identifier for another
  // service must give null here even when the name matches.
  if (!methodId.InterfaceIdentifier().Equals(interfaceId_)) return nullptr;
  auto it = methods_.find(methodId.Name());
  return it == methods_.end() ? nullptr : it->second.definition;
}

void IntrospectionApiInterface::AddOperation(const std::string& operation,
                                             const std::vector<std::string>& inputFields,
                                             data::DataDefinitionPtr output,
                                             const std::vector<core::ErrorDefinitionPtr>& errors,
                                             Handler handler) {
  data::FieldDefinitions fields;
  for (const std::string& field : inputFields) {
    fields.emplace(field, std::make_shared<data::StringDefinition>());
  }
  auto input = data::NewStructDefinition(std::string(kOperationInputName), std::move(fields));
  core::MethodIdentifier id(interfaceId_, operation);
  // Defining a name again replaces its definition and handler together, so the two never come from
  // different calls.
  methods_.insert_or_assign(operation,
                            Operation{core::NewMethodDefinition(std::move(id), std::move(input),
                                                                std::move(output), errors),
                                      std::move(handler)});
}

ProviderApiInterface::ProviderApiInterface(const APIIntrospection& introspection)
    : IntrospectionApiInterface(kProviderIntrospectionId, introspection) {
  // The handlers capture `this`, so the object must stay where it was built: a copy's handlers
  // would still answer from the original. The checksum is fetched on every call, not stored.
  AddOperation("get", {}, getProviderInfoDef(), {}, [this](const data::DataValuePtr&) {
    auto info = getProviderInfoDef()->NewValue();
    info->SetStringField("id", std::string(kProviderInfoName));
    info->SetStringField("checksum", this->introspection().GetCheckSum());
    return core::MethodResult(std::move(info), nullptr);
  });
}

ServiceApiInterface::ServiceApiInterface(const APIIntrospection& introspection)
    : IntrospectionApiInterface(kServiceIntrospectionId, introspection) {
  AddOperation("list", {},
               std::make_shared<data::ListDefinition>(std::make_shared<data::StringDefinition>()),
               {}, [this](const data::DataValuePtr&) {
                 auto ids = data::NewListValue();
                 // GetServices returns a fresh vector that lives until the loop ends, so its
                 // strings can be moved out.
                 for (std::string& id : this->introspection().GetServices()) {
                   ids->Add(data::NewStringValue(std::move(id)));
                 }
                 return core::MethodResult(std::move(ids), nullptr);
               });
  AddOperation("get", {"id"}, ServiceInfoDef(), IntrospectionErrorDefs(),
               [this](const data::DataValuePtr& input) {
                 // An input without a usable "id" reaches the lookup as "" and is looked up like
                 // any other id.
                 return this->introspection().GetServiceInfo(InputText(input, "id"));
               });
}

OperationApiInterface::OperationApiInterface(const APIIntrospection& introspection)
    : IntrospectionApiInterface(kOperationIntrospectionId, introspection) {
  AddOperation("list", {"service_id"},
               std::make_shared<data::ListDefinition>(std::make_shared<data::StringDefinition>()),
               IntrospectionErrorDefs(), [this](const data::DataValuePtr& input) {
                 return this->introspection().GetOperations(InputText(input, "service_id"));
               });
  AddOperation("get", {"service_id", "operation_id"}, OperationInfoDef(), IntrospectionErrorDefs(),
               [this](const data::DataValuePtr& input) {
                 return this->introspection().GetOperationInfo(InputText(input, "service_id"),
                                                               InputText(input, "operation_id"));
               });
}

std::string InputText(const data::DataValuePtr& input, std::string_view field) {
  // A failed read and an empty text both end as "", so a handler cannot tell them apart; the
  // lookup that follows decides the answer.
  auto structure = data::AsStructBase(input);
  if (structure == nullptr) return "";
  auto [text, err] = structure->String(field);
  return err ? "" : text;
}

}  // namespace peldor::dwixruntime::provider
