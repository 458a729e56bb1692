// Connector: what the client stubs of a remote dwix service hold. It names the server, gives a
// fresh execution context per call carrying its security and application contexts, the provider
// that carries calls out, and the type converter for inputs and results. Implementations are
// shared by the concurrent calls of their client.
#pragma once

#include <memory>
#include <string>

#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/core/application_context.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/core/security_context.h"

namespace peldor::dwixruntime::protocol::client {

class Connector {
 public:
  virtual ~Connector() = default;
  // The server's URL to which requests are posted.
  virtual std::string Address() const = 0;
  // The context each call's application context is copied from; none until first needed.
  virtual std::shared_ptr<core::ApplicationContext> ApplicationContext() const = 0;
  virtual std::shared_ptr<core::APIProvider> GetApiProvider() const = 0;
  virtual core::ExecutionContextPtr NewExecutionContext() = 0;
  // Shared by every call whose execution context is made while it is set; none for no security.
  virtual std::shared_ptr<core::SecurityContext> SecurityContext() const = 0;
  virtual const bindings::TypeConverter& TypeConverter() const = 0;
};

}  // namespace peldor::dwixruntime::protocol::client
