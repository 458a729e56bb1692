// The services of the JSON-RPC API, as a table: each row names a service's interface id, the
// constructor that builds its implementation and wraps it in the service's generated interface,
// and whether only the feature switch PELDOR_SRE_HEALTH brings it in.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwix/common/repository.h"
#include "dwixruntime/core/provider.h"
#include "jsonrpc/handler_configuration.h"

namespace peldor::jsonrpc {

// What a constructor is given: start-up's components and the one repository of this set-up,
// shared by every implementation that reads the stores.
struct ServiceInputs {
  const HandlerConfiguration& config;
  std::shared_ptr<const dwix::common::Repository> repository;
};

using ServiceConstructor =
    std::shared_ptr<dwixruntime::core::ApiInterface> (*)(const ServiceInputs& inputs);

struct ServiceRow {
  std::string_view id;
  // Required: a row without one fails BuildServices.
  ServiceConstructor construct = nullptr;
  bool onlyWithSreHealth = false;
};

// Every row, in the order the services are registered.
std::span<const ServiceRow> ServiceTable();

// The interfaces of the rows that apply (the switched rows only when `sreHealth` is on), in
// table order. A row without a constructor, switched or not, is an error naming its service
// ("the service <id> has no constructor"), and nothing is built.
base::Result<std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>>> BuildServices(
    std::span<const ServiceRow> table, const ServiceInputs& inputs, bool sreHealth);

}  // namespace peldor::jsonrpc
