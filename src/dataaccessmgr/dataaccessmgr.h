// The data-access manager: one interface to all stores. With an empty run-time environment
// (after trimming white space) it runs in mixed mode: the PostgreSQL stores are opened
// (mixed_mode.h) and a store that cannot be opened fails start-up. In every other environment it
// runs in cache-only mode, for now an inert stand-in that reports healthy stores and closes
// nothing.
#pragma once

#include <memory>
#include <string>

#include "base/sync/context.h"
#include "dataaccess/dataaccess.h"
#include "dbs/dbs_config.h"

namespace peldor::dataaccessmgr {

struct Config {
  std::string RuntimeEnv;
  dbs::Config DbsConfig;
};

// Starts the manager in the mode the run-time environment selects; never returns null. Raises
// (base::Panic) when mixed mode cannot open its stores.
std::shared_ptr<dataaccess::DataAccessInterface> Start(const base::Context& ctx,
                                                       const Config& config);

}  // namespace peldor::dataaccessmgr
