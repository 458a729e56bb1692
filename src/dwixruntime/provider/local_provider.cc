/*
 * Keeps the served interfaces in a map ordered by service id and routes each call through it,
 * turning a broken call contract into an error value inside the method result. AddInterface is the
 * one place that writes the map; it hands the same pair to the introspector, so checksum and
 * introspection answers describe what Invoke can reach. The list forms reach it through AddAll.
 * Invoke checks service, operation, input and definitions in that order, calls the interface, then
 * checks the answer, with validateError judging a reported error.
 */
#include "dwixruntime/provider/local_provider.h"

#include "base/gofmt/printf.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::provider {
namespace {

core::MethodResult Failure(const bindings::ErrorDefinitionPtr& errorDef, std::string_view msgId,
                           l10n::MessageArgs args) {
  return core::MethodResult(
      nullptr, bindings::CreateErrorValueFromMessageId(errorDef, msgId, std::move(args)));
}

// A template because the two public forms hold different pointer types; each element converts to a
// core::ApiInterface pointer as it is handed to AddInterface.
template <class List>
base::Error AddAll(LocalProvider& provider, const std::optional<List>& interfaces) {
  if (!interfaces.has_value()) return base::Error::New("interfaces cannot be nil");
  for (const auto& iface : *interfaces) {
    if (base::Error err = provider.AddInterface(iface)) return err;
  }
  // A default-made Error tests false, which is how callers read success.
  return {};
}

}  // namespace

base::Error LocalProvider::AddInterface(std::shared_ptr<core::ApiInterface> iface) {
  if (iface == nullptr) return base::Error::New("interface cannot be nil");
  // An own copy of the id, still needed for the log line after iface has been moved into the map.
  std::string id = iface->Identifier().Name();
  // Tested before either registry is touched. AddService replaces an earlier entry, so refusing
  // later would leave the introspector describing an interface that Invoke does not call.
  if (serviceMap_.contains(id)) {
    std::string text =
        base::gofmt::Sprintf("Duplicate interface %s found. Registration failed ", id);
    log::Error(text);
    return base::Error::New(std::move(text));
  }
  // Has to precede the emplace, which moves iface away; here the introspector gets its own share
  // of the object.
  if (introspector_ != nullptr) introspector_->AddService(id, iface);
  serviceMap_.emplace(id, std::move(iface));
  log::Infof("Registered service %s", id);
  return {};
}

base::Error LocalProvider::AddInterfaces(
    const std::optional<std::vector<std::shared_ptr<core::ApiInterface>>>& interfaces) {
  return AddAll(*this, interfaces);
}

base::Error LocalProvider::RegisterInterfaces(
    const std::optional<std::vector<std::shared_ptr<DualInterface>>>& interfaces) {
  return AddAll(*this, interfaces);
}

// Precondition: the provider was made with an introspector, as NewLocalProvider does. AddInterface
// skips a null one; this call dereferences it.
std::string LocalProvider::ComputeCheckSum() const { return introspector_->GetCheckSum(); }

std::vector<std::shared_ptr<core::ApiInterface>> LocalProvider::Interfaces() const {
  std::vector<std::shared_ptr<core::ApiInterface>> interfaces;
  interfaces.reserve(serviceMap_.size());
  for (const auto& [id, iface] : serviceMap_) interfaces.push_back(iface);
  return interfaces;
}

core::MethodResult LocalProvider::Invoke(std::string_view serviceId, std::string_view operationId,
                                         const data::DataValuePtr& input,
                                         const core::ExecutionContextPtr& ctx) {
  log::Debugf("Searching for service %s", serviceId);
  // The map's std::less<> compares a string_view with the keys directly, so no temporary string is
  // built for the lookup.
  auto found = serviceMap_.find(serviceId);
  if (found == serviceMap_.end()) {
    return Failure(bindings::OP_NOT_FOUND_ERROR_DEF(), "dwix.method.input.invalid.interface",
                   {{"serviceId", std::string(serviceId)}});
  }
  const std::shared_ptr<core::ApiInterface>& iface = found->second;

  log::Debugf("Searching for operation %s", operationId);
  const core::MethodIdentifier methodId{core::InterfaceIdentifier{std::string(serviceId)},
                                        std::string(operationId)};
  // Made only for a failure's message.
  const auto methodArgs = [&] { return l10n::MessageArgs{{"methodId", std::string(operationId)}}; };
  const core::MethodDefinitionPtr methodDef = iface->MethodDefinition(methodId);
  if (methodDef == nullptr) {
    return Failure(bindings::OP_NOT_FOUND_ERROR_DEF(), "dwix.method.input.invalid.method",
                   methodArgs());
  }

  log::Debug("Validating input");
  // Null is tested first because Type() is called through the pointer; a LIST or a STRING then
  // gets the same answer as null.
  if (input == nullptr || input->Type() != data::STRUCTURE) {
    log::Error("Expected input of type STRUCTURE but found nil");
    return Failure(bindings::INVALID_ARGUMENT_ERROR_DEF(), "dwix.method.input.invalid",
                   methodArgs());
  }
  // A definition made without an output definition cannot check what the operation answers, so
  // it is refused with the input definition's fault rather than called.
  const data::DataDefinitionPtr& inputDef = methodDef->InputDefinition();
  if (inputDef == nullptr || inputDef->Type() != data::STRUCTURE ||
      methodDef->OutputDefinition() == nullptr) {
    log::Error("dwix.method.input.invalid.definition ");
    return Failure(bindings::INTERNAL_SERVER_ERROR_DEF(), "dwix.method.input.invalid.definition",
                   methodArgs());
  }

  log::Debug("Invoking operation");
  core::MethodResult result = iface->Invoke(ctx, methodId, input);
  log::Debug("Validating output");
  // Has to come before both checks below: a stream leaves here without its results being held
  // against the output definition.
  if (result.IsResponseStream()) return result;

  if (const std::shared_ptr<data::ErrorValue>& error = result.Error()) {
    std::vector<base::Error> messages = validateError(error, *methodDef);
    // Builds a new result around the error alone, which drops an output the interface may have set
    // beside it.
    if (messages.empty()) return core::MethodResult(nullptr, error);
    return core::MethodResult(nullptr, bindings::CreateErrorValueFromErrorValueAndMessages(
                                           bindings::INTERNAL_SERVER_ERROR_DEF(), error, messages));
  }

  // The dereference relies on the check before the call, which turned away a method without an
  // output definition.
  std::vector<base::Error> messages = methodDef->OutputDefinition()->Validate(result.Output());
  if (!messages.empty()) {
    log::Errorf("Output validation failed for method %s", operationId);
    return core::MethodResult(nullptr, bindings::CreateErrorValueFromMessages(
                                           bindings::INTERNAL_SERVER_ERROR_DEF(), messages));
  }
  log::Debug("Request processing complete");
  return result;
}

std::vector<base::Error> validateError(const std::shared_ptr<data::ErrorValue>& errorValue,
                                       const core::MethodDefinition& methodDef) {
  // Asking first keeps the lookup below from being dereferenced for an undeclared name. Such a
  // name yields exactly one message, so an empty list, which Invoke takes as sound, can come only
  // from Validate.
  if (methodDef.HasErrorDefinition(errorValue->Name())) {
    return methodDef.ErrorDefinition(errorValue->Name())->Validate(errorValue);
  }
  return {l10n::NewRuntimeError(
      "dwix.method.status.errors.invalid",
      {{"errorName", errorValue->Name()}, {"methodName", methodDef.Identifier().Name()}})};
}

base::Result<std::shared_ptr<LocalProvider>> NewLocalProvider(std::string name,
                                                              bool loadIntrospection) {
  // Filled in before the name is copied to the introspector and moved into the provider, so both
  // carry the default.
  if (name.empty()) name = "LocalProvider";
  auto introspector = NewLocalProviderIntrospector(name);
  // Has to be fetched before introspector is moved away on the next line.
  auto services = introspector->GetIntrospectionServices();
  auto provider = std::make_shared<LocalProvider>(std::move(name), std::move(introspector));
  if (loadIntrospection) {
    log::Info("Loading Introspection Services");
    // A refusal here gives the caller a null provider with the error, not a partly loaded one.
    if (base::Error err = provider->AddInterfaces(services)) return {nullptr, err};
  }
  return {std::move(provider), {}};
}

}  // namespace peldor::dwixruntime::provider
