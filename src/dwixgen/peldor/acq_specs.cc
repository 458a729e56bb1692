/*
 * Describes the service's records to the bindings layer and assembles the skeleton that serves
 * them. Each record's GetType_ returns its binding, whose rows pair a wire name with a C++ field
 * and the binding of that field's type. Records nested in others are named through Ref, which
 * takes the building function and not a finished binding. NewAcqSpecsApiInterface uses the same
 * bindings for parameters and outputs, so a call's input is converted by them, passed to the
 * AcqSpecsProvider, and the answer converted back.
 */
#include "dwixgen/peldor/acq_specs.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

// The override is virtual, so code that holds a record as a plain Structure can still reach the
// binding of its actual type.
BindingTypePtr AcqSpecsCounterSpec::GetType_() const { return AcqSpecsCounterSpecBindingType(); }
BindingTypePtr AcqSpecsCreateSpec::GetType_() const { return AcqSpecsCreateSpecBindingType(); }
BindingTypePtr AcqSpecsInfo::GetType_() const { return AcqSpecsInfoBindingType(); }
BindingTypePtr AcqSpecsListResult::GetType_() const { return AcqSpecsListResultBindingType(); }
BindingTypePtr AcqSpecsFilterSpec::GetType_() const { return AcqSpecsFilterSpecBindingType(); }
BindingTypePtr AcqSpecsUpdateSpec::GetType_() const { return AcqSpecsUpdateSpecBindingType(); }

// A row's binding has to agree with the C++ member it names: Optional stands where the member is a
// std::optional. A client may therefore leave out both fields here.
BindingTypePtr AcqSpecsCounterSpecBindingType() {
  return NewRecordType<AcqSpecsCounterSpec>(
      "com.tuvora.peldor.acq_specs.counter_spec",
      {{"cid_mid", "CidMid", Optional(Ref(CidMidBindingType))},
       {"set_id", "SetId", Optional(Id())}});
}

// Counters and resources are required: input lacking either is answered with invalid_argument
// before the provider is called. The other four fields may be absent and then arrive as
// std::nullopt.
BindingTypePtr AcqSpecsCreateSpecBindingType() {
  return NewRecordType<AcqSpecsCreateSpec>(
      "com.tuvora.peldor.acq_specs.create_spec",
      {{"counters", "Counters", Ref(AcqSpecsCounterSpecBindingType)},
       {"resources", "Resources", List<RsrcId>(Ref(RsrcIdBindingType))},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"interval", "Interval", Optional(Integer())},
       {"expiration", "Expiration", Optional(Integer())},
       {"memo_", "Memo_", Optional(String())}});
}

// The memo is a plain String here, unlike in the create and update specs, so an empty one is
// written as "" and not left out. Only a null status reason, endpoints, interval or expiration
// goes unset.
BindingTypePtr AcqSpecsInfoBindingType() {
  return NewRecordType<AcqSpecsInfo>(
      "com.tuvora.peldor.acq_specs.info",
      {{"id", "Id", Id()},
       {"counters", "Counters", Ref(AcqSpecsCounterSpecBindingType)},
       {"resources", "Resources", List<RsrcId>(Ref(RsrcIdBindingType))},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"interval", "Interval", Optional(Integer())},
       {"expiration", "Expiration", Optional(Integer())},
       {"memo_", "Memo_", String()},
       {"status", "Status", Enum<AcqSpecsStatusEnum>()},
       {"status_reason", "StatusReason", Optional(String())}});
}

BindingTypePtr AcqSpecsListResultBindingType() {
  return NewRecordType<AcqSpecsListResult>(
      "com.tuvora.peldor.acq_specs.list_result",
      {{"acq_specs", "AcqSpecs", List<AcqSpecsInfo>(Ref(AcqSpecsInfoBindingType))},
       {"next", "Next", Optional(String())}});
}

// With each field optional, a filter spec with nothing set is valid, and the provider can tell it
// from an absent filter, which reaches it as std::nullopt.
BindingTypePtr AcqSpecsFilterSpecBindingType() {
  return NewRecordType<AcqSpecsFilterSpec>(
      "com.tuvora.peldor.acq_specs.filter_spec",
      {{"page", "Page", Optional(String())},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"status", "Status", Optional(Enum<AcqSpecsStatusEnum>())}});
}

// Has the rows of the create spec, but with counters and resources optional too, so that a client
// can send a memo alone.
BindingTypePtr AcqSpecsUpdateSpecBindingType() {
  return NewRecordType<AcqSpecsUpdateSpec>(
      "com.tuvora.peldor.acq_specs.update_spec",
      {{"counters", "Counters", Optional(Ref(AcqSpecsCounterSpecBindingType))},
       {"resources", "Resources", Optional(List<RsrcId>(Ref(RsrcIdBindingType)))},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"interval", "Interval", Optional(Integer())},
       {"expiration", "Expiration", Optional(Integer())},
       {"memo_", "Memo_", Optional(String())}});
}

// The skeleton shares ownership of the implementation through the call wrappers made from impl.
std::shared_ptr<dwixruntime::core::ApiInterface> NewAcqSpecsApiInterface(
    std::shared_ptr<AcqSpecsProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // Parameters are matched to the provider method by position, so their order must be that of its
  // arguments: for "update" the id comes first, then the spec. The context is not listed; Update
  // thus counts as two parameters, and a differing count makes the skeleton's constructor panic.
  // An error missing from an operation's list, such as not_found for "list", reaches the client as
  // internal_server_error.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.acq_specs",
       .skeletonName = "AcqSpecsApiInterface",
       .operations = {
           {.name = "create",
            .parameters = {{"acq_spec", "AcqSpec", Ref(AcqSpecsCreateSpecBindingType)}},
            .output = Id(),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&AcqSpecsProvider::Create>(impl)},
           {.name = "delete",
            .parameters = {{"id", "Id", Id()}},
            .output = Void(),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&AcqSpecsProvider::Delete>(impl)},
           {.name = "list",
            .parameters = {{"filter", "Filter", Optional(Ref(AcqSpecsFilterSpecBindingType))}},
            .output = Ref(AcqSpecsListResultBindingType),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&AcqSpecsProvider::List>(impl)},
           {.name = "get",
            .parameters = {{"id", "Id", Id()}},
            .output = Ref(AcqSpecsInfoBindingType),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&AcqSpecsProvider::Get>(impl)},
           {.name = "update",
            .parameters = {{"id", "Id", Id()},
                           {"acq_spec", "AcqSpec", Ref(AcqSpecsUpdateSpecBindingType)}},
            .output = Void(),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&AcqSpecsProvider::Update>(impl)},
       }});
}

}  // namespace peldor::dwixgen::peldor
