// The tests with which callers recognise a missing row, an unexpected number of affected rows
// and a unique conflict, whichever store produced the error: the cache's own test for its
// errors, the relational store's for every other error (none included).
#pragma once

#include "base/errors/error.h"

namespace peldor::dataaccessmgr {

bool IsSqlNoRows(const base::Error& err);
bool IsRowsAffectedUnexpectedErr(const base::Error& err);
// The insert-conflict code, or a violated unique constraint underneath (SQLSTATE 23505).
bool IsUniqueConflict(const base::Error& err);

}  // namespace peldor::dataaccessmgr
