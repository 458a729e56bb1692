// Rebuilding the cached table groups from PostgreSQL: the cache's rows of a group are deleted,
// then every row PostgreSQL holds is read and inserted into the cache under its PostgreSQL id.
// Endpoints are rebuilt before specs, since the links a spec insert creates refer to endpoint
// rows and deleting the cache's endpoints deletes their links.
//
// The first failure stops a synchronisation: its line is logged at error level and the store's
// error comes back; what to do about it is the caller's (it is fatal either way). The caller
// keeps every other user of the group away while a synchronisation runs.
#pragma once

#include "base/errors/error.h"
#include "dataaccess/dataaccess.h"
#include "dataaccessmgr/mixedmode/telemetry.h"

namespace peldor::dataaccessmgr::mixedmode {

// The stores a synchronisation reads from and writes to, and the counters it moves.
struct syncStores {
  dataaccess::CoreDataAccessInterface& cacheCoreDB;
  dataaccess::CoreDataAccessInterface& coreDB;
  telemetry& tele;
};

// Endpoints, then specs with their endpoint links.
base::Error syncAcqSpecsEndpointsFromDBToCache(const syncStores& s);
base::Error syncCntrSetsFromDBToCache(const syncStores& s);
// Both groups, specs and endpoints first.
base::Error syncAllTablesFromDbToCache(const syncStores& s);

}  // namespace peldor::dataaccessmgr::mixedmode
