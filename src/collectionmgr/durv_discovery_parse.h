// The DURV discovery service's answer: a JSON array of provider entries, of which the entries
// of this appliance (type "SLTSA") become the endpoint table, keyed by each entry's metrics path.
#pragma once

#include <string_view>

#include "base/errors/error.h"
#include "collectionmgr/durv_endpoint_table.h"

namespace peldor::collectionmgr {

// The most bytes of an answer read, and parsed, before it is refused.
inline constexpr std::size_t maxDiscoveryAnswerBytes = std::size_t{16} << 20;

// The entry's first target gives the host and, after a ":", the port, reached over "https";
// `onAppliance` (a blank run-time environment) reaches every endpoint as "localhost", "1080",
// "http" instead. Entries without targets, or without a metrics path (its labels), are logged
// and skipped; a later entry with the same path replaces an earlier one. Fails, logged, when the
// answer is not a JSON array of such entries.
base::Result<endpointDetailMap> parseResponseToIntervalEndpointMap(std::string_view answer,
                                                                   bool onAppliance);

}  // namespace peldor::collectionmgr
