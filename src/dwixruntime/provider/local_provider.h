// LocalProvider: the innermost provider of the dwix server. It keeps the served interfaces, one
// per service id, and dispatches each call to the interface that owns the service, enforcing
// the call contract around it: the service and operation must exist, the input and the
// operation's declared input must be structures, a reported error must be declared and well
// formed, and a plain output must satisfy the output definition. Every breach is answered as a
// standard error inside the method result; Invoke answers nothing else.
//
// Registration (AddInterface, AddInterfaces, RegisterInterfaces, and the introspection services
// in NewLocalProvider) must be complete before the provider serves: the service maps are then
// only read, by any number of request threads, without a lock. Registration after serving has
// started is not supported.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/provider/introspector.h"

namespace peldor::dwixruntime::provider {

// A served interface that can also be exposed over REST; the provider uses its ApiInterface side
// alone.
class DualInterface : public core::ApiInterface {};

class LocalProvider final : public core::APIProvider {
 public:
  // Use NewLocalProvider.
  LocalProvider(std::string name, std::shared_ptr<LocalProviderIntrospector> introspector)
      : name_(std::move(name)), introspector_(std::move(introspector)) {}

  // The provider's name; no answer carries it.
  const std::string& Name() const { return name_; }

  // Registers `iface` under the service id it reports. An absent interface and a service id
  // already registered are refused; the interface registered first stays.
  base::Error AddInterface(std::shared_ptr<core::ApiInterface> iface);
  // Registers the interfaces in order, stopping at the first refusal; those before it stay. An
  // absent list is refused, an empty one registers nothing.
  base::Error AddInterfaces(
      const std::optional<std::vector<std::shared_ptr<core::ApiInterface>>>& interfaces);
  // AddInterfaces for interfaces that could also serve REST; no REST route is set up.
  base::Error RegisterInterfaces(
      const std::optional<std::vector<std::shared_ptr<DualInterface>>>& interfaces);
  // The introspector's checksum over every registered service.
  std::string ComputeCheckSum() const;
  // Every registered interface (the introspection services included), in ascending service id.
  std::vector<std::shared_ptr<core::ApiInterface>> Interfaces() const;

  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override;

 private:
  const std::string name_;
  std::map<std::string, std::shared_ptr<core::ApiInterface>, std::less<>> serviceMap_;
  std::shared_ptr<LocalProviderIntrospector> introspector_;
};

// A provider named `name` ("LocalProvider" when empty) with its introspector; with
// `loadIntrospection` the three introspection services are registered on it first.
base::Result<std::shared_ptr<LocalProvider>> NewLocalProvider(std::string name,
                                                              bool loadIntrospection);

// The messages an error the operation reported earns: its definition's validation messages when
// the operation declares it, else "dwix.method.status.errors.invalid"; none when it is sound.
std::vector<base::Error> validateError(const std::shared_ptr<data::ErrorValue>& errorValue,
                                       const core::MethodDefinition& methodDef);

}  // namespace peldor::dwixruntime::provider
