/*
 * Describes how the acquisition-specs records convert between native and wire form. Each binding
 * function lists, for every field, the wire name, the native field name and the binding of its
 * value, and each GetType_ answers the binding function of its own record. Larger records refer to
 * smaller ones through Ref, so the counter binding is shared by create, update and info. A wire
 * name changed here changes what the other side must send and accept.
 */
#include "peldor_dwix_client_bindings/acq_specs_types.h"

namespace peldor::peldor_dwix_client_bindings {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr AcqSpecsCounterSpec::GetType_() const { return AcqSpecsCounterSpecBindingType(); }
BindingTypePtr AcqSpecsCreateSpec::GetType_() const { return AcqSpecsCreateSpecBindingType(); }
BindingTypePtr AcqSpecsInfo::GetType_() const { return AcqSpecsInfoBindingType(); }
BindingTypePtr AcqSpecsListResult::GetType_() const { return AcqSpecsListResultBindingType(); }
BindingTypePtr AcqSpecsFilterSpec::GetType_() const { return AcqSpecsFilterSpecBindingType(); }
BindingTypePtr AcqSpecsUpdateSpec::GetType_() const { return AcqSpecsUpdateSpecBindingType(); }

BindingTypePtr AcqSpecsCounterSpecBindingType() {
  // Both ways of naming counters are optional here, so a spec with neither set still converts.
  return NewRecordType<AcqSpecsCounterSpec>(
      "com.tuvora.peldor.acq_specs.counter_spec",
      {{"cid_mid", "CidMid", Optional(Ref(CidMidBindingType))},
       {"set_id", "SetId", Optional(Id())}});
}

BindingTypePtr AcqSpecsCreateSpecBindingType() {
  // Counters and resources are the required fields; the rest may stay unset and are then sent as
  // explicit nulls.
  return NewRecordType<AcqSpecsCreateSpec>(
      "com.tuvora.peldor.acq_specs.create_spec",
      {{"counters", "Counters", Ref(AcqSpecsCounterSpecBindingType)},
       {"resources", "Resources", List<RsrcId>(Ref(RsrcIdBindingType))},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"interval", "Interval", Optional(Integer())},
       {"expiration", "Expiration", Optional(Integer())},
       {"memo_", "Memo_", Optional(String())}});
}

BindingTypePtr AcqSpecsInfoBindingType() {
  // Unlike in the create and update specs, "memo_" is a plain string here, so a reply without it
  // does not convert. Id and status are required as well.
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
  // "next" is unset when the reply names no further page; its value has the same text type as
  // "page" in the filter.
  return NewRecordType<AcqSpecsListResult>(
      "com.tuvora.peldor.acq_specs.list_result",
      {{"acq_specs", "AcqSpecs", List<AcqSpecsInfo>(Ref(AcqSpecsInfoBindingType))},
       {"next", "Next", Optional(String())}});
}

BindingTypePtr AcqSpecsFilterSpecBindingType() {
  // An empty filter converts, as each field is optional.
  return NewRecordType<AcqSpecsFilterSpec>(
      "com.tuvora.peldor.acq_specs.filter_spec",
      {{"page", "Page", Optional(String())},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"status", "Status", Optional(Enum<AcqSpecsStatusEnum>())}});
}

BindingTypePtr AcqSpecsUpdateSpecBindingType() {
  // Optional throughout, even counters and resources, which create requires, so an update can
  // carry a single changed field.
  return NewRecordType<AcqSpecsUpdateSpec>(
      "com.tuvora.peldor.acq_specs.update_spec",
      {{"counters", "Counters", Optional(Ref(AcqSpecsCounterSpecBindingType))},
       {"resources", "Resources", Optional(List<RsrcId>(Ref(RsrcIdBindingType)))},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"interval", "Interval", Optional(Integer())},
       {"expiration", "Expiration", Optional(Integer())},
       {"memo_", "Memo_", Optional(String())}});
}

}  // namespace peldor::peldor_dwix_client_bindings
