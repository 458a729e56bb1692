// For the tests of the provider clients: small records as a provider sends them.
#pragma once

#include <string>

#include "base/gofmt/rfc3339.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

// A localizable message with every optional field unset.
inline dwixlib::dwix::std_::LocalizableMessage Message(std::string id) {
  return dwixgen::peldor::BareMessage(std::move(id));
}

// The counter on the host "host-1".
inline CounterInstance Instance(std::string counter) {
  CounterInstance instance;
  instance.Counter = std::move(counter);
  instance.ResourceIds = {{"@self", "host-1"}};
  return instance;
}

// One execution of `query` with one value `value` of the host "host-1".
inline Result ResultOf(std::string query, double value) {
  Result result;
  result.Query = std::move(query);
  result.Timestamp = base::gofmt::ParseRFC3339("2024-05-01T12:00:00Z").value;
  Value sample;
  sample.Chandle = 1;
  sample.Value_ = value;
  Snapshot snapshot;
  snapshot.Values = {sample};
  result.Snapshots = {snapshot};
  return result;
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
