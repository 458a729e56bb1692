// The data-access manager: one interface to all stores, in mixed mode (PostgreSQL stores, in
// the appliance environment) or cache-only mode (every other environment). Until the stores
// and the cache land it is an inert stand-in that reports healthy stores and closes nothing.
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

// Starts the manager in the mode the run-time environment selects; never returns null.
std::shared_ptr<dataaccess::DataAccessInterface> Start(const base::Context& ctx,
                                                       const Config& config);

}  // namespace peldor::dataaccessmgr
