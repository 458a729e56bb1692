/*
 * Binds the four query records to their wire structures. A record's GetType_() answers the binding
 * built below, which pairs each wire field with a native member by name, and conversion in either
 * direction follows that table. The member names must match those registered with PELDOR_RECORD in
 * the header.
 */
#include "statsprovider/client_bindings/stats/provider/queries_types.h"

#include "dwixruntime/bindings/record_binding.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr QueriesCreateSpec::GetType_() const { return QueriesCreateSpecBindingType(); }
BindingTypePtr QueriesCreateResult::GetType_() const { return QueriesCreateResultBindingType(); }
BindingTypePtr QueriesInfo::GetType_() const { return QueriesInfoBindingType(); }
BindingTypePtr QueriesUpdateSpec::GetType_() const { return QueriesUpdateSpecBindingType(); }

// Only "view" is wrapped in Optional, in step with the std::optional member. The other two fields
// are required.
BindingTypePtr QueriesCreateSpecBindingType() {
  return NewRecordType<QueriesCreateSpec>(
      "com.tuvora.stats.provider.queries.create_spec",
      {{"time_to_live", "TimeToLive", Integer()},
       {"view", "View", Optional(String())},
       {"instances", "Instances", List<CounterInstance>(Ref(CounterInstanceBindingType))}});
}

BindingTypePtr QueriesCreateResultBindingType() {
  return NewRecordType<QueriesCreateResult>(
      "com.tuvora.stats.provider.queries.create_result",
      {{"query", "Query", Id(kStatsQuery)},
       {"messages", "Messages",
        List<dwixlib::dwix::std_::LocalizableMessage>(
            Ref(dwixlib::dwix::std_::LocalizableMessageBindingType))}});
}

BindingTypePtr QueriesInfoBindingType() {
  return NewRecordType<QueriesInfo>(
      "com.tuvora.stats.provider.queries.info",
      {{"query", "Query", Id(kStatsQuery)},
       {"view", "View", String()},
       {"owner", "Owner", String()},
       {"time_to_live", "TimeToLive", Integer()},
       {"instances", "Instances", List<CounterInstance>(Ref(CounterInstanceBindingType))}});
}

// Each field is Optional, so an update can leave any of them out. For the lists, Optional wraps
// List, which keeps an unset list distinct from one that is set but empty.
BindingTypePtr QueriesUpdateSpecBindingType() {
  return NewRecordType<QueriesUpdateSpec>(
      "com.tuvora.stats.provider.queries.update_spec",
      {{"time_to_live", "TimeToLive", Optional(Integer())},
       {"instances_to_add", "InstancesToAdd",
        Optional(List<CounterInstance>(Ref(CounterInstanceBindingType)))},
       {"instances_to_remove", "InstancesToRemove",
        Optional(List<CounterInstance>(Ref(CounterInstanceBindingType)))}});
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
