/*
 * Describes the counter-sets service to the shared skeleton: the wire fields of its record, and
 * for list and get the parameters, the output type, the errors a provider may answer with and the
 * provider method to call. Requests and replies are converted by these tables, so a change in a
 * table changes what clients see.
 */
#include "dwixgen/peldor/counter_sets.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CounterSetsInfo::GetType_() const { return CounterSetsInfoBindingType(); }

BindingTypePtr CounterSetsInfoBindingType() {
  return NewRecordType<CounterSetsInfo>(
      "com.tuvora.peldor.counter_sets.info",
      {{"id", "Id", String()},
       {"counters", "Counters", List<CidMid>(Ref(CidMidBindingType))},
       {"user_info", "UserInfo", Optional(Ref(UserInfoBindingType))}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewCounterSetsApiInterface(
    std::shared_ptr<CounterSetsProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // An error missing from an operation's list doesn't reach the client as itself: a not_found from
  // list arrives as internal_server_error.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.counter_sets",
       .skeletonName = "CounterSetsApiInterface",
       .operations = {
           {.name = "list",
            .parameters = {},
            .output = List<CounterSetsInfo>(Ref(CounterSetsInfoBindingType)),
            .errors = {kError, kUnauthenticated, kUnauthorized},
            .call = Calls<&CounterSetsProvider::List>(impl)},
           {.name = "get",
            .parameters = {{"counter_set", "CounterSet", Id()}},
            .output = Ref(CounterSetsInfoBindingType),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&CounterSetsProvider::Get>(impl)},
       }});
}

}  // namespace peldor::dwixgen::peldor
