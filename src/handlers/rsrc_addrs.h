// The resource addresses the REST API lists and reads: the time-series store's addresses with
// their resource ids. An address without resource ids (a "ghost") is never answered; each one
// met is counted in the telemetry counter the caller hands in.
//
// Failures come back as errors answered with base::http::StatusOf: 409 for the caller's input,
// 404 ("Object not found") for a ghost or missing address, otherwise (500) the store's failure.
//
// Keeps nothing between calls; safe from any thread (the store and the counter take concurrent
// use).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/dbs_rsrc_id.h"
#include "introspect/telemetry.h"
#include "rest/models/rsrc_addr.h"

namespace peldor::handlers {

// One REST resource id per row, in row order: id value, key, scheme and type; no predicate.
rest::models::RsrcIDList dbsRidsToModelsRids(const std::vector<dbs::DbsRsrcId>& rows);

// The addresses that hold every type of `types` (split at ",") and every filter of `request`'s
// query (type.<T>[.<scheme>]=<id value>), in ascending id order, ghosts left out (each logged
// at debug level and counted in `ghosts`). Duplicate types or filters and filter keys that do
// not parse are refused with 409.
base::Result<std::vector<rest::models::RsrcAddr>> listRsrcAddrs(
    dataaccess::TsDataAccessInterface& tsdb, introspect::Counter& ghosts,
    const base::http::Request& request, const std::optional<std::string>& types);

// The address whose id `id` gives in decimal (an optional sign, then digits), answered with the
// parsed id ("+7" and "007" both read address 7). A ghost or missing address counts in
// `ghosts`.
base::Result<rest::models::RsrcAddr> readRsrcAddr(dataaccess::TsDataAccessInterface& tsdb,
                                                  introspect::Counter& ghosts, std::string_view id);

}  // namespace peldor::handlers
