// Store start-up: opens the core, state and time-series stores, in this order, from the
// configuration start-up filled, with the time-series sizes derived and stored and the start-up
// overrides of retention and partition range applied.
//
// Start-up only, on the start-up task, before any other component uses a store.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dbs/coredb.h"
#include "dbs/dbs_config.h"
#include "dbs/records/secret_cipher.h"
#include "dbs/sttdb.h"
#include "dbs/tsdb.h"
#include "dbsmgr/postgres_process.h"

namespace peldor::dbs {

// The three stores; those opened before a failure are set beside the error.
struct dbHandles {
  std::shared_ptr<CoreDB> coredb;
  std::shared_ptr<StateDB> sttdb;
  std::shared_ptr<Tsdb> tsdb;
  base::Error err;
};

// Opens the stores: an empty connection string selects the developer default ("... is empty.
// Using developer connection-string."); logs each revision; derives, stores and applies the
// time-series sizes; opens the time-series store on the state database's string. A database
// that cannot be reached stops inside its open (base::Panic); the other failures are returned.
dbHandles initDBs(const std::string& coredbConnStr, const std::string& sttdbConnStr,
                  const DbConfig& dbConfig,
                  const std::shared_ptr<dbsmgr::PeldorPostgresProcess>& process,
                  bool insideAppliance, std::shared_ptr<const SecretCipher> secretCipher);

using funcInitDbs = std::function<dbHandles(const std::string&, const std::string&, const DbConfig&,
                                            const std::shared_ptr<dbsmgr::PeldorPostgresProcess>&,
                                            bool, std::shared_ptr<const SecretCipher>)>;

// The function Start opens the stores with; initDBs unless replaced (start-up only).
funcInitDbs& FuncInitDbs();

// Cleans the PostgreSQL environment, makes the process record, opens the stores and applies the
// retention and partition-range overrides. Every failure (including the endpoint-secret key
// file) throws base::Panic carrying the error: the service does not come up without its
// stores. The handles are those the opener returned (initDBs never leaves one out).
dbHandles Start(const base::Context& ctx, const Config& config);

// Shuts the process record down (which does nothing); after the stores are closed.
void ShutDown();

}  // namespace peldor::dbs
