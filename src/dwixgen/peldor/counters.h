// Bindings of the counters service "com.tuvora.peldor.counters": a client lists the counters the
// providers offer, optionally selected by counter id, metric name and resource types, or reads
// one by its counter id. The operations, in definition order:
//
//   "list" ("filter": CountersFilterSpec, optional) -> [CountersInfo]; error, invalid_argument,
//          unauthenticated, unauthorized (no not_found: an empty selection is an empty list)
//   "get"  ("cid")                                  -> CountersInfo; error, invalid_argument,
//          not_found, unauthenticated, unauthorized
//
// The skeleton (api_skeleton.h) checks kinds, not values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// One counter: its id, its metric name and the id of the resource-address schema that addresses
// its instances.
struct CountersInfo : dwixruntime::bindings::LoggedStructureOf<CountersInfo> {
  std::string Cid;
  std::string Metric;
  std::string ResourceAddressSchema;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CountersInfo, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Metric, ""),
              PELDOR_FIELD(ResourceAddressSchema, ""))

// Which counters to list; every field is optional. An unset "types" reaches the provider as an
// empty list.
struct CountersFilterSpec : dwixruntime::bindings::LoggedStructureOf<CountersFilterSpec> {
  std::optional<std::string> Cid;
  // Resource types the counter's instances must be addressed by.
  std::vector<std::string> Types;
  std::optional<std::string> Metric;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CountersFilterSpec, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Types, ""),
              PELDOR_FIELD(Metric, ""))

dwixruntime::bindings::BindingTypePtr CountersInfoBindingType();
dwixruntime::bindings::BindingTypePtr CountersFilterSpecBindingType();

// The counters implementation. Errors as for every provider (provider_call.h).
class CountersProvider {
 public:
  virtual ~CountersProvider() = default;
  virtual base::Result<CountersInfo> Get(const std::string& cid,
                                         const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<std::vector<CountersInfo>> List(
      const std::optional<CountersFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewCountersApiInterface(
    std::shared_ptr<CountersProvider> impl);

}  // namespace peldor::dwixgen::peldor
