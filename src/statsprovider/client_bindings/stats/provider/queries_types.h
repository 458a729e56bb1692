// The records of the stats-provider queries service "com.tuvora.stats.provider.queries": what
// create takes and answers, what get answers and what update takes. Their form and threading
// are those of provider_package_types.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/structure.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

struct QueriesCreateSpec : dwixruntime::bindings::LoggedStructureOf<QueriesCreateSpec> {
  // Seconds.
  int64_t TimeToLive = 0;
  // When unset, the field is still sent, as an empty optional; it is not dropped from the
  // structure.
  std::optional<std::string> View;
  std::vector<CounterInstance> Instances;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
// Registers the members by name for the binding in queries_types.cc. A member added to the struct
// has to be added here and there; a binding that names an unregistered member makes the conversion
// fail.
PELDOR_RECORD(QueriesCreateSpec, "provider", PELDOR_FIELD(TimeToLive, ""), PELDOR_FIELD(View, ""),
              PELDOR_FIELD(Instances, ""))

struct QueriesCreateResult : dwixruntime::bindings::LoggedStructureOf<QueriesCreateResult> {
  // The id the provider gave the new query.
  std::string Query;
  // Required in the binding, so an answer has to carry the field even when there is nothing to
  // say: an empty list converts, a missing one does not.
  std::vector<dwixlib::dwix::std_::LocalizableMessage> Messages;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(QueriesCreateResult, "provider", PELDOR_FIELD(Query, ""), PELDOR_FIELD(Messages, ""))

struct QueriesInfo : dwixruntime::bindings::LoggedStructureOf<QueriesInfo> {
  std::string Query;
  // Not optional here, unlike in QueriesCreateSpec: an answer without a view does not convert to
  // this record.
  std::string View;
  std::string Owner;
  int64_t TimeToLive = 0;
  std::vector<CounterInstance> Instances;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(QueriesInfo, "provider", PELDOR_FIELD(Query, ""), PELDOR_FIELD(View, ""),
              PELDOR_FIELD(Owner, ""), PELDOR_FIELD(TimeToLive, ""), PELDOR_FIELD(Instances, ""))

struct QueriesUpdateSpec : dwixruntime::bindings::LoggedStructureOf<QueriesUpdateSpec> {
  // Unset and 0 are different requests: unset travels as an empty optional, 0 as a value. Test
  // with has_value(), not by comparing with 0.
  std::optional<int64_t> TimeToLive;
  std::optional<std::vector<CounterInstance>> InstancesToAdd;
  // Set but empty is not the same as unset, and the two look different on the wire.
  std::optional<std::vector<CounterInstance>> InstancesToRemove;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(QueriesUpdateSpec, "provider", PELDOR_FIELD(TimeToLive, ""),
              PELDOR_FIELD(InstancesToAdd, ""), PELDOR_FIELD(InstancesToRemove, ""))

dwixruntime::bindings::BindingTypePtr QueriesCreateSpecBindingType();
// The bindings are functions so that others can refer to them by name, as the client does with
// Ref(QueriesCreateResultBindingType).
dwixruntime::bindings::BindingTypePtr QueriesCreateResultBindingType();
dwixruntime::bindings::BindingTypePtr QueriesInfoBindingType();
dwixruntime::bindings::BindingTypePtr QueriesUpdateSpecBindingType();

}  // namespace peldor::statsprovider::client_bindings::stats::provider
