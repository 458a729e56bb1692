// The call contract: a provider is invoked with a service id, an operation id, an input value
// and an execution context, and answers with a method result. Behind a provider each service is
// an ApiInterface that names its methods and describes each by a method definition.
// Implementations are called from many request threads at once.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/identifiers.h"
#include "dwixruntime/core/method_definition.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::core {

class APIProvider {
 public:
  virtual ~APIProvider() = default;
  virtual MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                              const data::DataValuePtr& input, const ExecutionContextPtr& ctx) = 0;
};

// Wraps a provider in another (the client connector keeps a list of them).
using APIProviderDecorator =
    std::function<std::shared_ptr<APIProvider>(std::shared_ptr<APIProvider>)>;

class ApiInterface {
 public:
  virtual ~ApiInterface() = default;
  virtual InterfaceDefinition Definition() const = 0;
  virtual InterfaceIdentifier Identifier() const = 0;
  virtual MethodResult Invoke(const ExecutionContextPtr& ctx, const MethodIdentifier& methodId,
                              const data::DataValuePtr& input) = 0;
  // The method's definition, or null when the service has no such method.
  virtual MethodDefinitionPtr MethodDefinition(const MethodIdentifier& methodId) const = 0;
};

// A closed channel holding the one error made of `inputError` by DWIXerrorsToError: what a client
// stub returns when a call fails before it is sent.
base::Chan<base::Error> GetErrorChan(const std::vector<base::Error>& inputError);

}  // namespace peldor::dwixruntime::core
