/*
 * Describes the shared stats records to the binding runtime. Each record's GetType_ hands over to
 * a free function that builds its structure type from a wire name and a field list. The types
 * nest: a result holds snapshots, and a snapshot holds values and resource ids.
 */
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"

#include "dwixruntime/bindings/record_binding.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CounterInstance::GetType_() const { return CounterInstanceBindingType(); }
BindingTypePtr Value::GetType_() const { return ValueBindingType(); }
BindingTypePtr ResourceId::GetType_() const { return ResourceIdBindingType(); }
BindingTypePtr Snapshot::GetType_() const { return SnapshotBindingType(); }
BindingTypePtr Result::GetType_() const { return ResultBindingType(); }

BindingTypePtr CounterInstanceBindingType() {
  // Each entry gives the wire name, the C++ member name and the type. The member name is spelled
  // as in the record's PELDOR_RECORD list, so renaming a member means changing both places.
  return NewRecordType<CounterInstance>(
      "com.tuvora.stats.provider.counter_instance",
      {{"counter", "Counter", Id(kStatsCounter)},
       {"edition", "Edition", Optional(Integer())},
       {"chandle", "Chandle", Optional(Integer())},
       {"resource_ids", "ResourceIds", Map<std::string, std::string>(String(), String())}});
}

BindingTypePtr ValueBindingType() {
  // The wire name "value" maps to the member "Value_", so the underscore does not reach the wire.
  return NewRecordType<Value>("com.tuvora.stats.provider.value",
                              {{"chandle", "Chandle", Optional(Integer())},
                               {"metric", "Metric", Optional(String())},
                               {"raw", "Raw", Optional(Integer())},
                               {"value", "Value_", Optional(Double())},
                               {"opaque", "Opaque", Optional(Opaque())}});
}

BindingTypePtr ResourceIdBindingType() {
  // No field is wrapped in Optional, so all four parts belong to every address.
  return NewRecordType<ResourceId>("com.tuvora.stats.provider.resource_id",
                                   {{"key", "Key", String()},
                                    {"type", "Type_", String()},
                                    {"scheme", "Scheme", String()},
                                    {"id_value", "IdValue", String()}});
}

BindingTypePtr SnapshotBindingType() {
  // The wire name "resource_ids" has another shape here than in a counter instance: a list of
  // records that may be absent, not a required map of strings. Ref receives the binding function
  // itself, not the result of a call.
  return NewRecordType<Snapshot>(
      "com.tuvora.stats.provider.snapshot",
      {{"resource_ids", "ResourceIds", Optional(List<ResourceId>(Ref(ResourceIdBindingType)))},
       {"values", "Values", List<Value>(Ref(ValueBindingType))}});
}

BindingTypePtr ResultBindingType() {
  // Snapshots and messages are required lists, so a result with nothing to report carries them
  // empty rather than leaving them out.
  return NewRecordType<Result>(
      "com.tuvora.stats.provider.result",
      {{"query", "Query", Id(kStatsQuery)},
       {"timestamp", "Timestamp", DateTime()},
       {"snapshots", "Snapshots", List<Snapshot>(Ref(SnapshotBindingType))},
       {"messages", "Messages",
        List<dwixlib::dwix::std_::LocalizableMessage>(
            Ref(dwixlib::dwix::std_::LocalizableMessageBindingType))}});
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
