/*
 * Asks the authentication filter which schemes it allows for each operation of each interface in a
 * local provider, and logs one warning per operation without any. It only reports: it returns
 * nothing and leaves provider and filter as they are.
 */
#include "jsonrpc/unguarded_operations.h"

#include "jsonrpc/logger.h"
#include "plogger/field.h"

namespace peldor::jsonrpc {

void WarnUnguardedOperations(const dwixruntime::provider::LocalProvider& local,
                             const dwixruntime::security::AuthenticationFilter& filter) {
  for (const auto& iface : local.Interfaces()) {
    const std::string serviceId = iface->Identifier().Name();
    const dwixruntime::core::InterfaceDefinition definition = iface->Definition();
    for (const auto& [operationId, method] : definition.MethodIdentifiers()) {
      // One allowed scheme is enough to keep an operation quiet.
      if (!filter.allowedSchemes(serviceId, operationId).empty()) continue;
      Loggers().Logger().Warn(
          "The API metadata names no authentication scheme for this operation; only "
          "authenticated callers reach it",
          plogger::String("service_id", serviceId), plogger::String("operation_id", operationId));
    }
  }
}

}  // namespace peldor::jsonrpc
