// The two tests with which callers recognise a missing row and an unexpected number of affected
// rows, whichever store produced the error: the cache's own test for its errors, the relational
// store's for every other error (none included).
#pragma once

#include "base/errors/error.h"

namespace peldor::dataaccessmgr {

bool IsSqlNoRows(const base::Error& err);
bool IsRowsAffectedUnexpectedErr(const base::Error& err);

}  // namespace peldor::dataaccessmgr
