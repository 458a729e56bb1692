// The records of the stats-provider stream service "com.tuvora.stats.provider.stream": what
// create, update and attach take and what get answers. Their form and threading are those of
// provider_package_types.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/structure.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

struct StreamCreateSpec : dwixruntime::bindings::LoggedStructureOf<StreamCreateSpec> {
  // Not optional, so an interval the caller forgets is not noticed as missing: it goes out as 0.
  int64_t Interval = 0;
  // Unset and 0 are different values here: an empty optional means that the caller gave no
  // time-out.
  std::optional<int64_t> Timeout;
  std::optional<int64_t> Buffer;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
// Lists the members for reflection. A new member has to be entered here and in the binding type in
// stream_types.cc; declaring it alone is not enough.
PELDOR_RECORD(StreamCreateSpec, "provider", PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Timeout, ""),
              PELDOR_FIELD(Buffer, ""))

struct StreamInfo : dwixruntime::bindings::LoggedStructureOf<StreamInfo> {
  // Plain integers, unlike in the specs, because the answer's binding requires all three. A
  // StreamInfo built by hand starts with zeros, which cannot be told from zeros the provider sent.
  int64_t Interval = 0;
  int64_t Timeout = 0;
  int64_t Buffer = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(StreamInfo, "provider", PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Timeout, ""),
              PELDOR_FIELD(Buffer, ""))

struct StreamUpdateSpec : dwixruntime::bindings::LoggedStructureOf<StreamUpdateSpec> {
  // Optional here though required in the create spec, so that an update can leave the interval
  // out; setting it to 0 is not the same as leaving it unset.
  std::optional<int64_t> Interval;
  std::optional<int64_t> Timeout;
  std::optional<int64_t> Buffer;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(StreamUpdateSpec, "provider", PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Timeout, ""),
              PELDOR_FIELD(Buffer, ""))

struct StreamAttachSpec : dwixruntime::bindings::LoggedStructureOf<StreamAttachSpec> {
  // Required by the binding but empty by default, so the caller has to fill it in before
  // attaching.
  std::string ClientId;
  // May stay unset; the attach is then made without a starting time.
  std::optional<dwixruntime::bindings::DateTime> FromTimestamp;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(StreamAttachSpec, "provider", PELDOR_FIELD(ClientId, ""),
              PELDOR_FIELD(FromTimestamp, ""))

dwixruntime::bindings::BindingTypePtr StreamCreateSpecBindingType();
// Besides describing the record, this is the result type of the get operation.
dwixruntime::bindings::BindingTypePtr StreamInfoBindingType();
dwixruntime::bindings::BindingTypePtr StreamUpdateSpecBindingType();
// Passed as a function, not as its result, when stream_client.cc builds the attach input; the
// create and update specs are used in the same way.
dwixruntime::bindings::BindingTypePtr StreamAttachSpecBindingType();

}  // namespace peldor::statsprovider::client_bindings::stats::provider
