/*
 * Keeps the registered services by id and answers questions about them: lists, descriptions and a
 * SHA-512 checksum over their definitions. Lookups by id go through Service and turn null into a
 * not_found result; GetServiceInfo builds on GetOperations, and the DataValue variants reduce a
 * result to a single value. The introspector owns its introspection services, which refer back to
 * it by plain reference, so the pointers it hands out share its own ownership.
 */
#include "dwixruntime/provider/introspector.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/provider/introspection_forms.h"
#include "dwixruntime/provider/introspection_services.h"

namespace peldor::dwixruntime::provider {
namespace {

// The operation names of an interface's definition, in ascending byte order.
std::vector<std::string> OperationNames(const core::InterfaceDefinition& definition) {
  std::vector<std::string> names;
  for (const auto& [name, id] : definition.MethodIdentifiers()) names.push_back(name);
  // The checksum relies on this order, so that it does not depend on how a definition stores its
  // methods.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes two digits a byte, high half first: 0xa5 becomes "a5".
std::string Hex(const unsigned char* bytes, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xf]);
  }
  return text;
}

// The value a method result stands for: its output, or its error value.
data::DataValuePtr ValueOf(const core::MethodResult& result) {
  if (result.Error() != nullptr) return result.Error();
  return result.Output();
}

}  // namespace

void LocalProviderIntrospector::AddService(const std::string& serviceId,
                                           std::shared_ptr<core::ApiInterface> service) {
  // One of the introspector's own services is an alias of the introspector: kept as it comes, the
  // introspector would hold itself and never be freed, nor anything registered with it. It lives
  // exactly as long as the introspector, so a pointer that owns nothing is enough.
  const bool own = std::ranges::any_of(
      introspectionServices_, [&](const auto& mine) { return mine.get() == service.get(); });
  // The aliasing constructor with an empty owner gives a pointer that counts nothing yet is not
  // null, so lookups treat it like any other service.
  if (own) service = std::shared_ptr<core::ApiInterface>(std::shared_ptr<void>(), service.get());
  serviceData_.insert_or_assign(serviceId, std::move(service));
}

std::string LocalProviderIntrospector::GetCheckSum() const {
  std::vector<std::pair<std::string, std::shared_ptr<core::ApiInterface>>> byId;
  for (const auto& [key, service] : serviceData_) {
    // Takes the id the service itself reports, not the key it was registered under, which is why
    // the list is sorted again below.
    byId.emplace_back(service->Identifier().Name(), service);
  }
  std::sort(byId.begin(), byId.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                 &EVP_MD_CTX_free);
  EVP_DigestInit_ex(digest.get(), EVP_sha512(), nullptr);
  const auto feed = [&](const std::string& bytes) {
    EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
  };
  for (const auto& [id, service] : byId) {
    // Pieces are fed without separators: service "a" with an operation "b" that has no definition
    // hashes the two bytes "ab". Changing the pieces or their order changes the checksum of
    // unchanged services.
    feed(id);
    const core::InterfaceDefinition definition = service->Definition();
    for (const std::string& name : OperationNames(definition)) {
      feed(name);
      if (auto method = service->MethodDefinition(definition.MethodIdentifiers().at(name))) {
        feed(method->String());
      }
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(digest.get(), sum.data(), &size);
  // `sum` has room for the largest digest; only the first `size` bytes, 64 for SHA-512, belong to
  // this one.
  return Hex(sum.data(), size);
}

std::vector<std::shared_ptr<core::ApiInterface>>
LocalProviderIntrospector::GetIntrospectionServices() const {
  auto self = std::const_pointer_cast<LocalProviderIntrospector>(shared_from_this());
  std::vector<std::shared_ptr<core::ApiInterface>> services;
  // Each pointer leads to a service but shares ownership of the introspector, so holding one
  // service keeps alive the introspector it refers to. shared_from_this needs the introspector to
  // be owned by a shared_ptr already.
  for (const auto& service : introspectionServices_) services.emplace_back(self, service.get());
  return services;
}

core::MethodResult LocalProviderIntrospector::GetOperationInfo(std::string_view serviceId,
                                                               std::string_view operationId) const {
  auto service = Service(serviceId);
  if (service == nullptr) return serviceNotFoundMethodResult(serviceId);
  // Definition returns by value; this local keeps alive the map that `it` points into.
  const core::InterfaceDefinition definition = service->Definition();
  auto it = definition.MethodIdentifiers().find(std::string(operationId));
  if (it == definition.MethodIdentifiers().end()) {
    return operationNotFoundMethodResult(serviceId, operationId);
  }
  auto method = service->MethodDefinition(it->second);
  // An operation that is listed but has no definition is answered like an unknown one.
  if (method == nullptr) return operationNotFoundMethodResult(serviceId, operationId);
  return core::MethodResult(convertMethodDefToDataValue(*method), nullptr);
}

core::MethodResult LocalProviderIntrospector::GetOperations(std::string_view serviceId) const {
  auto service = Service(serviceId);
  if (service == nullptr) return serviceNotFoundMethodResult(serviceId);
  auto names = data::NewListValue();
  const core::InterfaceDefinition definition = service->Definition();
  for (const auto& [name, id] : definition.MethodIdentifiers()) {
    names->Add(data::NewStringValue(name));
  }
  return core::MethodResult(std::move(names), nullptr);
}

core::MethodResult LocalProviderIntrospector::GetServiceInfo(std::string_view serviceId) const {
  core::MethodResult operations = GetOperations(serviceId);
  // The failure is passed on as it is, so an unknown service gives the same not_found as
  // GetOperations.
  if (!operations.IsSuccess()) return operations;
  auto info = ServiceInfoDef()->NewValue();
  info->SetField("operations", operations.Output());
  return core::MethodResult(std::move(info), nullptr);
}

std::vector<std::string> LocalProviderIntrospector::GetServices() const {
  std::vector<std::string> ids;
  ids.reserve(serviceData_.size());
  for (const auto& [id, service] : serviceData_) ids.push_back(id);
  return ids;
}

// The caller gets one value and has to tell a description from an error by the value itself.
data::DataValuePtr LocalProviderIntrospector::GetOperationInfoDataValue(
    std::string_view serviceId, std::string_view operationId) const {
  return ValueOf(GetOperationInfo(serviceId, operationId));
}

data::DataValuePtr LocalProviderIntrospector::GetOperationsDataValue(
    std::string_view serviceId) const {
  return ValueOf(GetOperations(serviceId));
}

data::DataValuePtr LocalProviderIntrospector::GetServiceInfoDataValue(
    std::string_view serviceId) const {
  return ValueOf(GetServiceInfo(serviceId));
}

std::shared_ptr<core::ApiInterface> LocalProviderIntrospector::Service(
    std::string_view serviceId) const {
  auto it = serviceData_.find(serviceId);
  return it == serviceData_.end() ? nullptr : it->second;
}

// The services need a reference to an existing introspector, so they are made after it and not in
// its constructor. They are only owned here: GetServices does not list them until they are passed
// to AddService.
std::shared_ptr<LocalProviderIntrospector> NewLocalProviderIntrospector(std::string name) {
  auto introspector = std::make_shared<LocalProviderIntrospector>(std::move(name));
  introspector->introspectionServices_.push_back(
      std::make_unique<ProviderApiInterface>(*introspector));
  introspector->introspectionServices_.push_back(
      std::make_unique<ServiceApiInterface>(*introspector));
  introspector->introspectionServices_.push_back(
      std::make_unique<OperationApiInterface>(*introspector));
  return introspector;
}

}  // namespace peldor::dwixruntime::provider
