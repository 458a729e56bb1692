/*
 * Describes two small read-only services to the runtime: one returns the schema stored under an
 * id, the other lists the resource types. Record bindings map the structures to their wire form,
 * and each of the two factory functions builds an ApiInterface whose single operation calls a
 * method of the given provider. The GetType_ overrides return the same bindings that the
 * operations use for their output, so a change to a binding affects both.
 */
#include "dwixgen/peldor/resource_schemas.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr ResourceAddressSchemasResourceIdDefinition::GetType_() const {
  return ResourceAddressSchemasResourceIdDefinitionBindingType();
}
BindingTypePtr ResourceAddressSchemasInfo::GetType_() const {
  return ResourceAddressSchemasInfoBindingType();
}
BindingTypePtr ResourceTypesSummary::GetType_() const { return ResourceTypesSummaryBindingType(); }

BindingTypePtr ResourceAddressSchemasResourceIdDefinitionBindingType() {
  // The Enum type does not restrict query_options to the listed values: "ANYTHING_GOES" from a
  // provider still reaches the client as it is.
  return NewRecordType<ResourceAddressSchemasResourceIdDefinition>(
      "com.tuvora.peldor.resource_address_schemas.resource_id_definition",
      {{"key", "Key", String()},
       {"type", "Type_", RsrcTypeIdBindingType()},
       {"query_options", "QueryOptions", Enum<ResourceAddressSchemasQueryCapabilitiesEnum>()}});
}

BindingTypePtr ResourceAddressSchemasInfoBindingType() {
  // The id is a typed Id in this record but a plain String as the parameter of "get", so the two
  // are declared separately and a change to one does not follow into the other.
  return NewRecordType<ResourceAddressSchemasInfo>(
      "com.tuvora.peldor.resource_address_schemas.info",
      {{"id", "Id", Id("com.tuvora.peldor.model.RsrcAddrSchema")},
       {"schema", "Schema",
        List<ResourceAddressSchemasResourceIdDefinition>(
            Ref(ResourceAddressSchemasResourceIdDefinitionBindingType))}});
}

BindingTypePtr ResourceTypesSummaryBindingType() {
  return NewRecordType<ResourceTypesSummary>("com.tuvora.peldor.resource_types.summary",
                                             {{"type", "Type_", RsrcTypeIdBindingType()}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewResourceAddressSchemasApiInterface(
    std::shared_ptr<ResourceAddressSchemasProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // A missing or non-text id is refused before the provider is called, while an empty string is
  // passed on. NotFound is declared here, so it reaches the client under its own name.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.resource_address_schemas",
       .skeletonName = "ResourceAddressSchemasApiInterface",
       .operations = {
           {.name = "get",
            .parameters = {{"id", "Id", String()}},
            .output = Ref(ResourceAddressSchemasInfoBindingType),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&ResourceAddressSchemasProvider::Get>(impl),
            .rest = {.httpMethod = "GET",
                     .urlTemplate = "/stats/rsrc-addr-schemas/{id}",
                     .pathParams = {{"id", "id"}}}},
       }});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewResourceTypesApiInterface(
    std::shared_ptr<ResourceTypesProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // The output is the list itself, with no record around it and no page token. With only three
  // errors declared, a NotFound from the provider becomes an internal server error.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.resource_types",
       .skeletonName = "ResourceTypesApiInterface",
       .operations = {
           {.name = "list",
            .parameters = {},
            .output = List<ResourceTypesSummary>(Ref(ResourceTypesSummaryBindingType)),
            .errors = {kError, kUnauthenticated, kUnauthorized},
            .call = Calls<&ResourceTypesProvider::List>(impl),
            .rest = {.httpMethod = "GET", .urlTemplate = "/stats/rsrc-types"}},
       }});
}

}  // namespace peldor::dwixgen::peldor
