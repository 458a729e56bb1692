// Bindings of the resource-addresses service "com.tuvora.peldor.resource_addresses": API clients
// read the resource addresses of the time-series store, each the set of resource ids that a
// stored sample refers to, identified by its row id. The operations, in definition order:
//
//   "list" ("filter": ResourceAddressesFilterSpec, optional) -> ResourceAddressesListResult;
//          error, invalid_argument, unauthenticated, unauthorized
//          (GET "/stats/rsrc-addrs?types=&page=&rsrcs=")
//   "get"  ("id": an address id)                             -> ResourceAddressesInfo; error,
//          invalid_argument, not_found, unauthenticated, unauthorized
//          (GET "/stats/rsrc-addrs/{id}")
//
// The skeleton (api_skeleton.h) checks kinds, not values: a filter's resources are any text,
// repeated types pass, and page tokens are opaque; the implementation judges them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// Which addresses to list; every field is optional and an unset list stays absent.
struct ResourceAddressesFilterSpec
    : dwixruntime::bindings::LoggedStructureOf<ResourceAddressesFilterSpec> {
  // Resource types that every listed address must hold.
  std::optional<std::vector<std::string>> Types;
  // Resource filters ("type.VM=vm-1", "type.VM.moid=vm-1"), judged by the implementation.
  std::optional<std::vector<std::string>> Resources;
  // The `next` of the previous page.
  std::optional<std::string> Page;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceAddressesFilterSpec, "peldor", PELDOR_FIELD(Types, ""),
              PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Page, ""))

// One address: its id and its resource ids, a list that is present even when empty.
struct ResourceAddressesInfo : dwixruntime::bindings::LoggedStructureOf<ResourceAddressesInfo> {
  std::string Id;
  std::vector<RsrcId> ResourceIds;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceAddressesInfo, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(ResourceIds, ""))

// One page of addresses and, when there may be more, the token of the next page.
struct ResourceAddressesListResult
    : dwixruntime::bindings::LoggedStructureOf<ResourceAddressesListResult> {
  std::vector<ResourceAddressesInfo> RsrcAddrs;
  std::optional<std::string> Next;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceAddressesListResult, "peldor", PELDOR_FIELD(RsrcAddrs, ""),
              PELDOR_FIELD(Next, ""))

dwixruntime::bindings::BindingTypePtr ResourceAddressesFilterSpecBindingType();
dwixruntime::bindings::BindingTypePtr ResourceAddressesInfoBindingType();
dwixruntime::bindings::BindingTypePtr ResourceAddressesListResultBindingType();

// The resource-addresses implementation. Errors as for every provider (provider_call.h); "list"
// does not declare not_found.
class ResourceAddressesProvider {
 public:
  virtual ~ResourceAddressesProvider() = default;
  virtual base::Result<ResourceAddressesInfo> Get(
      const std::string& id, const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  // `filter` is absent when the caller gave none.
  virtual base::Result<ResourceAddressesListResult> List(
      const std::optional<ResourceAddressesFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewResourceAddressesApiInterface(
    std::shared_ptr<ResourceAddressesProvider> impl);

}  // namespace peldor::dwixgen::peldor
