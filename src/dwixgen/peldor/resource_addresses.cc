/*
 * Describes the resource-addresses service to the runtime: record bindings for its three
 * structures, and an ApiInterface that joins the "list" and "get" operations to a provider. The
 * GetType_ overrides return the same bindings that the operations refer to, so a structure and the
 * service share one definition of the wire form. A binding entry holds the wire name, the C++
 * member name and the member's type, so renaming a member in the header means changing its entry
 * here too.
 */
#include "dwixgen/peldor/resource_addresses.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

namespace {

// Shared by the "id" field of the info record and the parameter of "get", so that both carry the
// same resource type.
BindingTypePtr RsrcAddrId() { return Id("com.tuvora.peldor.model.RsrcAddr"); }

}  // namespace

BindingTypePtr ResourceAddressesFilterSpec::GetType_() const {
  return ResourceAddressesFilterSpecBindingType();
}
BindingTypePtr ResourceAddressesInfo::GetType_() const {
  return ResourceAddressesInfoBindingType();
}
BindingTypePtr ResourceAddressesListResult::GetType_() const {
  return ResourceAddressesListResultBindingType();
}

BindingTypePtr ResourceAddressesFilterSpecBindingType() {
  // Optional wraps the whole list, which keeps "types":[] (a present, empty vector) apart from no
  // "types" at all (nullopt).
  return NewRecordType<ResourceAddressesFilterSpec>(
      "com.tuvora.peldor.resource_addresses.filter_spec",
      {{"types", "Types", Optional(List<std::string>(RsrcTypeIdBindingType()))},
       {"resources", "Resources", Optional(List<std::string>(String()))},
       {"page", "Page", Optional(String())}});
}

BindingTypePtr ResourceAddressesInfoBindingType() {
  return NewRecordType<ResourceAddressesInfo>(
      "com.tuvora.peldor.resource_addresses.info",
      {{"id", "Id", RsrcAddrId()},
       {"resource_ids", "ResourceIds", List<RsrcId>(Ref(RsrcIdBindingType))}});
}

BindingTypePtr ResourceAddressesListResultBindingType() {
  return NewRecordType<ResourceAddressesListResult>(
      "com.tuvora.peldor.resource_addresses.list_result",
      {{"rsrc_addrs", "RsrcAddrs",
        List<ResourceAddressesInfo>(Ref(ResourceAddressesInfoBindingType))},
       {"next", "Next", Optional(String())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewResourceAddressesApiInterface(
    std::shared_ptr<ResourceAddressesProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // An error left out of .errors does not reach the client as itself: a NotFound from List arrives
  // as an internal server error. The REST names may differ from the field names, as
  // filter.resources travels in the query as "rsrcs".
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.resource_addresses",
       .skeletonName = "ResourceAddressesApiInterface",
       .operations = {
           {.name = "list",
            .parameters = {{"filter", "Filter",
                            Optional(Ref(ResourceAddressesFilterSpecBindingType))}},
            .output = Ref(ResourceAddressesListResultBindingType),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&ResourceAddressesProvider::List>(impl),
            .rest = {.httpMethod = "GET",
                     .urlTemplate = "/stats/rsrc-addrs",
                     .queryParams = {{"filter.types", "types"},
                                     {"filter.page", "page"},
                                     {"filter.resources", "rsrcs"}}}},
           {.name = "get",
            .parameters = {{"id", "Id", RsrcAddrId()}},
            .output = Ref(ResourceAddressesInfoBindingType),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&ResourceAddressesProvider::Get>(impl),
            .rest = {.httpMethod = "GET",
                     .urlTemplate = "/stats/rsrc-addrs/{id}",
                     .pathParams = {{"id", "id"}}}},
       }});
}

}  // namespace peldor::dwixgen::peldor
