// The tables between dwix standard errors and HTTP statuses: the status each standard error is
// answered with, the standard error each status stands for, the statuses a success may have, and
// the standard error of each runtime message the REST layer answers with.
//
// Each table is built once, on first use (also when several threads arrive first), and only read
// afterwards, from any thread, without a lock.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace peldor::dwixruntime::lib::rest {

using StatusByError = std::map<std::string, int, std::less<>>;
using ErrorByStatus = std::map<int, std::string>;
using ErrorByMessage = std::map<std::string, std::string, std::less<>>;

// Standard error id to status; 21 entries (canceled, error, unexpected_input and unverified_peer
// have none).
const StatusByError& DWIX_TO_HTTP_ERROR_MAP();
// Status to standard error id; 37 entries.
const ErrorByStatus& HTTP_TO_DWIX_ERROR_MAP();
// 200, 201, 202, 204, 304, in that order.
const std::vector<int>& SUCCESSFUL_STATUS_CODES();
// Runtime message id to standard error id; 4 entries.
const ErrorByMessage& runtimePropertiesToDwixErrorMap();

}  // namespace peldor::dwixruntime::lib::rest
