// The PostgreSQL client's environment at store start-up: every PG* variable is logged (the value
// of PGPASSWORD masked), and the variables the service does not support are removed.
//
// Start-up only: it changes the process environment, which no other thread may read meanwhile.
#pragma once

#include <string>
#include <vector>

#include "base/errors/error.h"

namespace peldor::dbsmgr {

// PGSERVICE, PGSERVICEFILE, PGREALM, PGREQUIRESSL, PGREQUIREPEER, PGKRBSRVNAME, PGGSSLIB,
// PGSYSCONFDIR, PGLOCALEDIR, in the order they are unset.
const std::vector<std::string>& unsupportedEnvVars();

// Logs the PG* variables; unless `containerCreate`, unsets unsupportedEnvVars (an absent one
// counts as unset). A failure to unset is logged and returned as "Unable to unset POSTGRES
// environment variables".
base::Error handlePGEnvVars(bool containerCreate);

}  // namespace peldor::dbsmgr
