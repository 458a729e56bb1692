/*
 * Builds the type descriptions of the counters service's two records and the skeleton that serves
 * its two operations. A request is converted by the parameter table and passed to the provider
 * method in the call entry; the result is converted by the output type, while the errors list
 * bounds what a provider may answer with.
 */
#include "dwixgen/peldor/counters.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CountersInfo::GetType_() const { return CountersInfoBindingType(); }
BindingTypePtr CountersFilterSpec::GetType_() const { return CountersFilterSpecBindingType(); }

BindingTypePtr CountersInfoBindingType() {
  return NewRecordType<CountersInfo>("com.tuvora.peldor.counters.info",
                                     {{"cid", "Cid", Id()},
                                      {"metric", "Metric", Id()},
                                      {"resource_address_schema", "ResourceAddressSchema", Id()}});
}

// Types is a plain vector in the struct though optional here, so the provider can't tell an unset
// list from an empty one; Cid and Metric keep that difference.
BindingTypePtr CountersFilterSpecBindingType() {
  return NewRecordType<CountersFilterSpec>("com.tuvora.peldor.counters.filter_spec",
                                           {{"cid", "Cid", Optional(Id())},
                                            {"types", "Types", Optional(List<std::string>(Id()))},
                                            {"metric", "Metric", Optional(Id())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewCountersApiInterface(
    std::shared_ptr<CountersProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // list doesn't declare kNotFound, so a provider that answers with it makes the client see
  // internal_server_error.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.counters",
       .skeletonName = "CountersApiInterface",
       .operations = {
           {.name = "list",
            .parameters = {{"filter", "Filter", Optional(Ref(CountersFilterSpecBindingType))}},
            .output = List<CountersInfo>(Ref(CountersInfoBindingType)),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&CountersProvider::List>(impl)},
           {.name = "get",
            .parameters = {{"cid", "Cid", Id()}},
            .output = Ref(CountersInfoBindingType),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&CountersProvider::Get>(impl)},
       }});
}

}  // namespace peldor::dwixgen::peldor
