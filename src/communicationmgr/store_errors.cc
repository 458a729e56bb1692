/*
 * Tests for the specific store failures first and wraps whatever remains as a system error that
 * keeps its cause. Neither mapping checks for an absent error, so call them only after a failure.
 */
#include "communicationmgr/store_errors.h"

#include <string>

#include "communicationmgr/comm_mgr_error.h"
#include "dataaccessmgr/error_tests.h"

namespace peldor::communicationmgr {
namespace {

base::Error alreadyExisting(dbs::DbID existingID) {
  return newCommMgrError(AlreadyExistingClientSpecErr, {},
                         {{"existingClientSpecID", std::to_string(existingID)}});
}

}  // namespace

base::Error insertError(const base::Error& err, dbs::DbID existingID) {
  if (dataaccessmgr::IsUniqueConflict(err)) return alreadyExisting(existingID);
  return newCommMgrError(SystemErr, err);
}

base::Error updateError(const base::Error& err) {
  if (dataaccessmgr::IsSqlNoRows(err)) return newCommMgrError(ClientSpecDoesNotExistErr);
  // UpdateEndpointSpec returns just an error, without the id of the conflicting row, so 0 stands
  // for unknown.
  if (dataaccessmgr::IsUniqueConflict(err)) return alreadyExisting(0);
  return newCommMgrError(SystemErr, err);
}

}  // namespace peldor::communicationmgr
