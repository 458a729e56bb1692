// Bindings of the two services that describe how resources are addressed, each with one
// operation:
//
//   "com.tuvora.peldor.resource_address_schemas" "get" ("id": a plain string)
//        -> ResourceAddressSchemasInfo; error, invalid_argument, not_found, unauthenticated,
//           unauthorized  (GET "/stats/rsrc-addr-schemas/{id}")
//   "com.tuvora.peldor.resource_types" "list" (no parameters: its input is never read)
//        -> [ResourceTypesSummary]; error, unauthenticated, unauthorized  (GET "/stats/rsrc-types")
//
// The schema id is judged by the provider, not here: any text reaches it unchanged.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// How a resource id of a schema may be queried. The answer carries whatever the state store
// keeps, member or not.
struct ResourceAddressSchemasQueryCapabilitiesEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId =
      "com.tuvora.peldor.resource_address_schemas.query_capabilities";
  static constexpr std::string_view kValues[] = {"EQUAL", "EQUAL_ALL"};
  static bool ResourceAddressSchemasQueryCapabilitiesEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<ResourceAddressSchemasQueryCapabilitiesEnum>(text);
  }
};
PELDOR_ENUM(ResourceAddressSchemasQueryCapabilitiesEnum, "peldor")

// One resource id of a schema: its key, its resource type and how it may be queried.
struct ResourceAddressSchemasResourceIdDefinition
    : dwixruntime::bindings::LoggedStructureOf<ResourceAddressSchemasResourceIdDefinition> {
  std::string Key;
  std::string Type_;
  ResourceAddressSchemasQueryCapabilitiesEnum QueryOptions;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceAddressSchemasResourceIdDefinition, "peldor", PELDOR_FIELD(Key, ""),
              PELDOR_FIELD(Type_, ""), PELDOR_FIELD(QueryOptions, ""))

// A resource-address schema: the resource ids that address a counter's resources, in order.
struct ResourceAddressSchemasInfo
    : dwixruntime::bindings::LoggedStructureOf<ResourceAddressSchemasInfo> {
  std::string Id;
  std::vector<ResourceAddressSchemasResourceIdDefinition> Schema;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceAddressSchemasInfo, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(Schema, ""))

// A resource type known to the state store.
struct ResourceTypesSummary : dwixruntime::bindings::LoggedStructureOf<ResourceTypesSummary> {
  std::string Type_;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceTypesSummary, "peldor", PELDOR_FIELD(Type_, ""))

dwixruntime::bindings::BindingTypePtr ResourceAddressSchemasResourceIdDefinitionBindingType();
dwixruntime::bindings::BindingTypePtr ResourceAddressSchemasInfoBindingType();
dwixruntime::bindings::BindingTypePtr ResourceTypesSummaryBindingType();

// The implementations. Errors as for every provider (provider_call.h).
class ResourceAddressSchemasProvider {
 public:
  virtual ~ResourceAddressSchemasProvider() = default;
  virtual base::Result<ResourceAddressSchemasInfo> Get(
      const std::string& id, const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

class ResourceTypesProvider {
 public:
  virtual ~ResourceTypesProvider() = default;
  virtual base::Result<std::vector<ResourceTypesSummary>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewResourceAddressSchemasApiInterface(
    std::shared_ptr<ResourceAddressSchemasProvider> impl);
std::shared_ptr<dwixruntime::core::ApiInterface> NewResourceTypesApiInterface(
    std::shared_ptr<ResourceTypesProvider> impl);

}  // namespace peldor::dwixgen::peldor
