// From the stored endpoint records to what "list" of the endpoints service answers: the filter's
// checks, which records it keeps, and the listed form, which never carries a password or a token.
//
// Safe from any thread: nothing here keeps state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbs/records/endpoint_spec.h"
#include "dwix/common/dwix_error.h"
#include "dwixgen/peldor/endpoints.h"

namespace peldor::dwix::util {

// A status filter must be exactly "DISABLED", "ENABLED" or "INVALID":
// "endpoint_invalid_status_filter" with the argument `status` otherwise.
std::optional<common::DwixError> ValidateStatusFilter(std::string_view status);

// Whether `spec` passes the filter: the name equal byte for byte, the format equal without
// regard to letter case, the status equal byte for byte; an empty filter text admits anything.
bool FilterMatch(const dbs::EndpointSpec& spec, std::string_view name, std::string_view format,
                 std::string_view status);

// The listed form of each record, in the same order. The id is the decimal row id (empty for
// row 0) and the count of acquisition specs comes from `acqSpecCounts` by that id ("0" when
// absent). Of the stored authentication only a basic record's user name is shown, with an
// empty password; a token-only endpoint shows none.
std::vector<dwixgen::peldor::EndpointsInfo> DbsPushSpecsToEndpointInfos(
    std::span<const dbs::EndpointSpec> specs, const std::map<std::string, int64_t>& acqSpecCounts);

}  // namespace peldor::dwix::util
