/*
 * Describes the counter-metadata records and their three operations to the runtime. Records are
 * tied to wire names field by field, and the skeleton reuses those descriptions for parameters and
 * results. All three operations share one error list, and the two that answer several editions
 * share one list type, so a change to either shared value affects each operation that uses it.
 */
#include "dwixgen/peldor/counter_metadata.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CounterMetadataInfo::GetType_() const { return CounterMetadataInfoBindingType(); }
BindingTypePtr CounterMetadataFilterSpec::GetType_() const {
  return CounterMetadataFilterSpecBindingType();
}

BindingTypePtr CounterMetadataInfoBindingType() {
  // Cid, Mid and Pid are plain strings in C++ but ids in the binding. The wire name "type" maps to
  // the member Type_.
  return NewRecordType<CounterMetadataInfo>(
      "com.tuvora.peldor.counter_metadata.info",
      {{"cid", "Cid", Id()},
       {"mid", "Mid", Id()},
       {"status", "Status", Enum<CounterMetadataCounterEditionStatusEnum>()},
       {"type", "Type_", Enum<CounterMetadataSampleTypeEnum>()},
       {"units", "Units", Enum<CounterMetadataMetricUnitsEnum>()},
       {"scale", "Scale", Optional(Enum<CounterMetadataUnitsFactorEnum>())},
       {"user_info", "UserInfo", Optional(Ref(UserInfoBindingType))},
       {"pid", "Pid", Optional(Id())}});
}

BindingTypePtr CounterMetadataFilterSpecBindingType() {
  // The status is optional inside a filter that is itself optional in "list". The provider can
  // therefore receive no filter, or a filter whose Status is null, and has to handle both.
  return NewRecordType<CounterMetadataFilterSpec>(
      "com.tuvora.peldor.counter_metadata.filter_spec",
      {{"status", "Status", Optional(Enum<CounterMetadataCounterEditionStatusEnum>())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewCounterMetadataApiInterface(
    std::shared_ptr<CounterMetadataProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // An error outside this list does not reach the client as it is; the skeleton answers an
  // internal server error instead.
  const std::vector<DeclaredError> errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated,
                                             kUnauthorized};
  const BindingTypePtr infos = List<CounterMetadataInfo>(Ref(CounterMetadataInfoBindingType));
  // Parameters stand in the order of the provider method's arguments, such as cid, then mid for
  // Get. Both are strings, so their types would not reveal a swap. Operations are bound by method
  // pointer, so their order here need not follow the provider class.
  return NewApiSkeleton({.id = "com.tuvora.peldor.counter_metadata",
                         .skeletonName = "CounterMetadataApiInterface",
                         .operations = {
                             {.name = "list",
                              .parameters = {{"cid", "Cid", Id()},
                                             {"filter", "Filter",
                                              Optional(Ref(CounterMetadataFilterSpecBindingType))}},
                              .output = infos,
                              .errors = errors,
                              .call = Calls<&CounterMetadataProvider::List>(impl)},
                             {.name = "get_default",
                              .parameters = {{"cid", "Cid", Id()}},
                              .output = infos,
                              .errors = errors,
                              .call = Calls<&CounterMetadataProvider::GetDefault>(impl)},
                             {.name = "get",
                              .parameters = {{"cid", "Cid", Id()}, {"mid", "Mid", Id()}},
                              .output = Ref(CounterMetadataInfoBindingType),
                              .errors = errors,
                              .call = Calls<&CounterMetadataProvider::Get>(impl)},
                         }});
}

}  // namespace peldor::dwixgen::peldor
