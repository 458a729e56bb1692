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
// A failure of the store rather than a refusal of the request, so the same request may succeed
// later: the connection lost or refused, the handle closed, a time-out or cancellation,
// PostgreSQL's SQLSTATE classes 08 (connection), 40 (rollback: serialization, deadlock),
// 53 (insufficient resources), 57 (operator intervention) and 58 (system error), SQLite's busy,
// locked and I/O errors. Bad input, constraint and data errors and missing rows are not.
bool IsTransientStoreFailure(const base::Error& err);

}  // namespace peldor::dataaccessmgr
