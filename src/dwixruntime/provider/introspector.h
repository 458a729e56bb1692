// The introspector of a local provider: it keeps every interface the provider registers (the
// three introspection services included) and answers the introspection services from them. The
// checksum and every description are computed anew on each call; nothing is cached.
//
// Registration (AddService) happens before the provider serves; afterwards the map is only read,
// by any number of request threads, without a lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/core/method_result.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::provider {

// What the introspection services ask of the introspector.
class APIIntrospection {
 public:
  virtual ~APIIntrospection() = default;
  // SHA-512 over every registered service's id, operation names and method texts, in ascending
  // byte order of ids and names, as 128 lower-case hexadecimal digits.
  virtual std::string GetCheckSum() const = 0;
  // The provider, service and operation introspection services, in that order.
  virtual std::vector<std::shared_ptr<core::ApiInterface>> GetIntrospectionServices() const = 0;
  // The operation-info structure, or not_found for an unknown service or operation.
  virtual core::MethodResult GetOperationInfo(std::string_view serviceId,
                                              std::string_view operationId) const = 0;
  // The operation names as a LIST of STRING, or not_found for an unknown service.
  virtual core::MethodResult GetOperations(std::string_view serviceId) const = 0;
  // The service-info structure, or not_found for an unknown service.
  virtual core::MethodResult GetServiceInfo(std::string_view serviceId) const = 0;
  // Every registered service id, in no defined order.
  virtual std::vector<std::string> GetServices() const = 0;
};

class LocalProviderIntrospector final
    : public APIIntrospection,
      public std::enable_shared_from_this<LocalProviderIntrospector> {
 public:
  // Use NewLocalProviderIntrospector.
  explicit LocalProviderIntrospector(std::string name) : name_(std::move(name)) {}

  // The provider's name; no answer carries it.
  const std::string& Name() const { return name_; }
  // Keeps `service` under `serviceId`, replacing an earlier entry.
  void AddService(const std::string& serviceId, std::shared_ptr<core::ApiInterface> service);

  std::string GetCheckSum() const override;
  // Each service keeps the introspector alive while it is held.
  std::vector<std::shared_ptr<core::ApiInterface>> GetIntrospectionServices() const override;
  core::MethodResult GetOperationInfo(std::string_view serviceId,
                                      std::string_view operationId) const override;
  core::MethodResult GetOperations(std::string_view serviceId) const override;
  core::MethodResult GetServiceInfo(std::string_view serviceId) const override;
  std::vector<std::string> GetServices() const override;

  // The same answers as values: the output, or the error value.
  data::DataValuePtr GetOperationInfoDataValue(std::string_view serviceId,
                                               std::string_view operationId) const;
  data::DataValuePtr GetOperationsDataValue(std::string_view serviceId) const;
  data::DataValuePtr GetServiceInfoDataValue(std::string_view serviceId) const;

 private:
  friend std::shared_ptr<LocalProviderIntrospector> NewLocalProviderIntrospector(std::string name);

  // The interface registered under `serviceId`, or null.
  std::shared_ptr<core::ApiInterface> Service(std::string_view serviceId) const;

  const std::string name_;
  // Owned here and handed out as aliases of this introspector, so they may refer back to it.
  std::vector<std::unique_ptr<core::ApiInterface>> introspectionServices_;
  std::map<std::string, std::shared_ptr<core::ApiInterface>, std::less<>> serviceData_;
};

// An introspector with its three introspection services, which it does not register itself.
std::shared_ptr<LocalProviderIntrospector> NewLocalProviderIntrospector(std::string name);

}  // namespace peldor::dwixruntime::provider
