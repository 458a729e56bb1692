// The records that the stats-provider queries and stream services share: a counter of a resource
// in a query (CounterInstance), one sampled value (Value), one part of a resource address
// (ResourceId), the values of one resource (Snapshot) and one execution of a query (Result),
// with the functions that build their binding types. They travel as the structures
// "com.tuvora.stats.provider.<record in snake case>".
//
// Records are plain values (dwixruntime/bindings/record_binding.h tells their form): an optional
// field is nullable, an optional list is std::optional (absent is not empty), an opaque value is
// a data value carried unchanged (null when unset). Identifiers of queries and counters are
// plain strings. The binding-type functions build a new tree on every call, share nothing and
// may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

// The identifier kinds of the two services.
inline constexpr const char* kStatsQuery = "StatsQuery";
inline constexpr const char* kStatsCounter = "StatsCounter";

// One counter of one resource in a query.
struct CounterInstance : dwixruntime::bindings::LoggedStructureOf<CounterInstance> {
  std::string Counter;
  // The counter-metadata id of the counter.
  std::optional<int64_t> Edition;
  // The counter handle.
  std::optional<int64_t> Chandle;
  // Resource key to id value.
  std::map<std::string, std::string> ResourceIds;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CounterInstance, "provider", PELDOR_FIELD(Counter, ""), PELDOR_FIELD(Edition, ""),
              PELDOR_FIELD(Chandle, ""), PELDOR_FIELD(ResourceIds, ""))

// One sampled value; any of its fields may be absent.
struct Value : dwixruntime::bindings::LoggedStructureOf<Value> {
  std::optional<int64_t> Chandle;
  std::optional<std::string> Metric;
  std::optional<int64_t> Raw;
  std::optional<double> Value_;
  dwixruntime::data::DataValuePtr Opaque;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Value, "provider", PELDOR_FIELD(Chandle, ""), PELDOR_FIELD(Metric, ""),
              PELDOR_FIELD(Raw, ""), PELDOR_FIELD(Value_, ""), PELDOR_FIELD(Opaque, ""))

// One part of a resource address.
struct ResourceId : dwixruntime::bindings::LoggedStructureOf<ResourceId> {
  std::string Key;
  std::string Type_;
  std::string Scheme;
  std::string IdValue;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ResourceId, "provider", PELDOR_FIELD(Key, ""), PELDOR_FIELD(Type_, ""),
              PELDOR_FIELD(Scheme, ""), PELDOR_FIELD(IdValue, ""))

// The values of one resource.
struct Snapshot : dwixruntime::bindings::LoggedStructureOf<Snapshot> {
  std::optional<std::vector<ResourceId>> ResourceIds;
  std::vector<Value> Values;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Snapshot, "provider", PELDOR_FIELD(ResourceIds, ""), PELDOR_FIELD(Values, ""))

// One execution of a query.
struct Result : dwixruntime::bindings::LoggedStructureOf<Result> {
  std::string Query;
  dwixruntime::bindings::DateTime Timestamp;
  std::vector<Snapshot> Snapshots;
  std::vector<dwixlib::dwix::std_::LocalizableMessage> Messages;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Result, "provider", PELDOR_FIELD(Query, ""), PELDOR_FIELD(Timestamp, ""),
              PELDOR_FIELD(Snapshots, ""), PELDOR_FIELD(Messages, ""))

dwixruntime::bindings::BindingTypePtr CounterInstanceBindingType();
dwixruntime::bindings::BindingTypePtr ValueBindingType();
dwixruntime::bindings::BindingTypePtr ResourceIdBindingType();
dwixruntime::bindings::BindingTypePtr SnapshotBindingType();
dwixruntime::bindings::BindingTypePtr ResultBindingType();

}  // namespace peldor::statsprovider::client_bindings::stats::provider
