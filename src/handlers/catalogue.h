// What the REST API lists of the state store: the counters the providers offer and the
// providers. A failed read is logged at error level and returned (answered 500). Keeps nothing
// between calls; safe from any thread.
#pragma once

#include <vector>

#include "base/errors/error.h"
#include "dataaccess/dataaccess.h"
#include "rest/models/catalogue.h"

namespace peldor::handlers {

// Each counter that some provider offers, once, in the store's order.
base::Result<std::vector<rest::models::Counter>> listCounters(
    dataaccess::StateDataAccessInterface& sttdb);

// Every provider, by type, scheme and id value; each is logged at info level ("dbs Provider").
base::Result<std::vector<rest::models::Provider>> listProviders(
    dataaccess::StateDataAccessInterface& sttdb);

}  // namespace peldor::handlers
