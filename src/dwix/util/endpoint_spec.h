// From an endpoint request of the public API to the stored endpoint record the communication
// manager takes. Every given member is checked, in a fixed order, and the first rule it breaks is
// answered as a DwixError (an invalid_argument with its message id and arguments); on a failure
// nothing is built or changed.
//
// The rules:
//  - uri: not empty ("endpoint_uri_invalid"); it is not parsed here;
//  - port: decimal text of a number from 1 to 65535; not a number above 0 is
//    "endpoint_port_invalid", 65536 or more "endpoint_port_not_in_range", both with the
//    argument `port` as sent;
//  - name: not empty ("endpoint_name_empty");
//  - authentication: exactly one of a complete basic record (user name and password both
//    non-empty) and a non-empty token ("endpoint_invalid_auth_spec"); the stored record keeps
//    whatever of the two was sent, so a token beside a basic record with an empty password
//    stores both;
//  - push data format: one of SupportedPushDataFormats, letter case aside, stored in its listed
//    spelling ("endpoint_invalid_push_data_format" with the argument `pushdataformat`).
//
// No argument of a refusal and no log record carries a password or a token.
//
// Safe from any thread: nothing here keeps state.
#pragma once

#include <optional>
#include <string_view>

#include "base/errors/error.h"
#include "dbs/records/endpoint_spec.h"
#include "dwix/common/dwix_error.h"
#include "dwixgen/peldor/endpoints.h"

namespace peldor::dwix::util {

// The supported format equal to `format` without regard to letter case, in its listed spelling;
// the error "Invalid push data format" for any other text.
base::Result<dbs::PushDataFormat> GetPushDataFormat(std::string_view format);

// What GetDbsEndpointSpec built. On failure only Failure is set.
struct DbsEndpointSpecResult {
  dbs::EndpointSpec Spec;
  std::optional<common::DwixError> Failure;
};

// The stored record of a new endpoint: Id 0, status "ENABLED", no status reason, the format in
// its listed spelling.
DbsEndpointSpecResult GetDbsEndpointSpec(const dwixgen::peldor::EndpointsCreateSpec& spec);

// What UpdateDbsEndpointSpec did.
struct EndpointUpdateResult {
  // The uri or the port changed, so the endpoint may have moved out of reach.
  bool ProbeNeeded = false;
  std::optional<common::DwixError> Failure;
};

// Applies the given members of `update` to `spec` once all of them pass their rules; a status
// must be "ENABLED" or "DISABLED" ("endpoint_invalid_status" with the argument `status`), as
// only a probe sets "INVALID". An authentication replaces the stored one whole; a port or an
// authentication cannot be removed, and the status reason is left as it is. A port compares
// with an absent stored port as with 0.
EndpointUpdateResult UpdateDbsEndpointSpec(dbs::EndpointSpec& spec,
                                           const dwixgen::peldor::EndpointsUpdateSpec& update);

}  // namespace peldor::dwix::util
