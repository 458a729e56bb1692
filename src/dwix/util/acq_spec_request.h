// From an acquisition-spec request of the public API to the stored spec the acquisition-spec
// manager takes: every member of a create or update request is checked, in a fixed order, and
// the first rule it breaks is answered as a DwixError (an invalid_argument with its message id
// and arguments); nothing is stored or changed here.
//
// Endpoint ids count only while the feature switch PELDOR_SRE_HEALTH is on: then a non-empty
// list must name at least one endpoint that exists (created under the empty user name); the
// others are left out of the spec and reported back. With the switch off they are ignored.
//
// Safe from any thread: the functions keep no state; the managers guard their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dbs/records/acqspec.h"
#include "dwix/common/dwix_error.h"
#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/package_types.h"

namespace peldor::dwix::util {

// The members of a create or update request, as the service received them. `Counters` is null
// when the request has none (only an update can leave it out).
struct AcqSpecRequest {
  const dwixgen::peldor::AcqSpecsCounterSpec* Counters = nullptr;
  std::span<const dwixgen::peldor::RsrcId> Resources{};
  std::optional<int64_t> Interval{};
  std::optional<int64_t> Expiration{};
  std::optional<std::string_view> Memo{};
  std::span<const std::string> Endpoints{};
};

// What GetDbsAcqSpec built. On failure only Failure is set.
struct DbsAcqSpecResult {
  dbs::AcqSpec Spec;
  // Endpoint ids that are not row ids, and row ids that name no endpoint, as given.
  std::vector<std::string> InvalidEndpoints;
  std::vector<std::string> MissingEndpoints;
  std::optional<common::DwixError> Failure;
};

// The stored spec of a request: the manager's default spec (interval 10, the default
// expiration) with the request's members put in; a resource without scheme gets "moid" and one
// without predicate "EQUAL". Id, UserID, CreatedAt, ModifiedAt and Internal stay empty.
DbsAcqSpecResult GetDbsAcqSpec(acqspecmgr::Interface& acqSpecManager,
                               communicationmgr::ClientManager& clientMgr,
                               const AcqSpecRequest& request);

// GetDbsAcqSpec's shape, so a service can be given another builder.
using GetDbsAcqSpecFunc = DbsAcqSpecResult (*)(acqspecmgr::Interface&,
                                               communicationmgr::ClientManager&,
                                               const AcqSpecRequest&);

}  // namespace peldor::dwix::util
