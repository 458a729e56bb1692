// The three introspection services, each an ApiInterface over the introspector: the provider
// service (its identity and checksum), the service service (the registered service ids and the
// operations of one) and the operation service (the operations of a service and the description
// of one). Their definitions are complete when they are made and only read afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/core/provider.h"
#include "dwixruntime/provider/introspector.h"

namespace peldor::dwixruntime::provider {

inline constexpr std::string_view kProviderIntrospectionId =
    "com.tuvora.dwix.std.introspection.provider";
inline constexpr std::string_view kServiceIntrospectionId =
    "com.tuvora.dwix.std.introspection.service";
inline constexpr std::string_view kOperationIntrospectionId =
    "com.tuvora.dwix.std.introspection.operation";

// What the three services share: operations defined by name, each with its method definition
// and its handler, and the introspector they answer from (which outlives them).
class IntrospectionApiInterface : public core::ApiInterface {
 public:
  core::InterfaceDefinition Definition() const override;
  core::InterfaceIdentifier Identifier() const override { return interfaceId_; }
  core::MethodResult Invoke(const core::ExecutionContextPtr& ctx,
                            const core::MethodIdentifier& methodId,
                            const data::DataValuePtr& input) override;
  // The definition of exactly that service id and operation name, or null.
  core::MethodDefinitionPtr MethodDefinition(const core::MethodIdentifier& methodId) const override;

 protected:
  // Answers one operation from its input.
  using Handler = std::function<core::MethodResult(const data::DataValuePtr& input)>;

  IntrospectionApiInterface(std::string_view serviceId, const APIIntrospection& introspection)
      : interfaceId_(std::string(serviceId)), introspection_(introspection) {}

  // Defines `operation`: its input an "operation-input" of the STRING `inputFields`, its output
  // `output`, its declared errors the implicit ones and `errors`.
  void AddOperation(const std::string& operation, const std::vector<std::string>& inputFields,
                    data::DataDefinitionPtr output,
                    const std::vector<core::ErrorDefinitionPtr>& errors, Handler handler);
  const APIIntrospection& introspection() const { return introspection_; }

 private:
  struct Operation {
    core::MethodDefinitionPtr definition;
    Handler handler;
  };

  core::InterfaceIdentifier interfaceId_;
  const APIIntrospection& introspection_;
  std::map<std::string, Operation, std::less<>> methods_;
};

// "get": the provider-info structure with the checksum.
class ProviderApiInterface final : public IntrospectionApiInterface {
 public:
  explicit ProviderApiInterface(const APIIntrospection& introspection);
};

// "list": every registered service id; "get" ("id"): the service's operations.
class ServiceApiInterface final : public IntrospectionApiInterface {
 public:
  explicit ServiceApiInterface(const APIIntrospection& introspection);
};

// "list" ("service_id"): the service's operations; "get" ("service_id", "operation_id"): the
// operation's description.
class OperationApiInterface final : public IntrospectionApiInterface {
 public:
  explicit OperationApiInterface(const APIIntrospection& introspection);
};

// The text of an input field: "" when the input is no structure or the field holds no STRING.
std::string InputText(const data::DataValuePtr& input, std::string_view field);

}  // namespace peldor::dwixruntime::provider
