// The PostgreSQL stores seen as the data-access group interfaces: each operation is passed to
// the store unchanged, with the same arguments, and its results come back unchanged.
#pragma once

#include <memory>

#include "dataaccess/dataaccess.h"
#include "dbs/coredb.h"
#include "dbs/sttdb.h"
#include "dbs/tsdb.h"

namespace peldor::dataaccessmgr::mixedmode {

std::shared_ptr<dataaccess::CoreDataAccessInterface> NewPgCoreStore(
    std::shared_ptr<dbs::CoreDB> coredb);
std::shared_ptr<dataaccess::StateDataAccessInterface> NewPgStateStore(
    std::shared_ptr<dbs::StateDB> sttdb);
std::shared_ptr<dataaccess::TsDataAccessInterface> NewPgTsStore(std::shared_ptr<dbs::Tsdb> tsdb);

}  // namespace peldor::dataaccessmgr::mixedmode
