// Datastore searches of the stand-in management server (mgmt_server.h) over a test directory
// that holds one folder per datastore, as the file endpoint (file_server.h) serves it: a
// SearchDatastore_Task on any browser for the folder "[ds1] a" lists "<root>/ds1/a". The task
// succeeds with one HostDatastoreBrowserSearchResults (the entries whose names match a pattern
// of the spec, all of them without patterns; a folder as FolderFileInfo, anything else as
// FileInfo, with its size) or, for a folder that does not exist, fails with the fault
// FileNotFound.
#pragma once

#include <string>
#include <vector>

#include "testing/mgmt_tasks.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// The script of the task a SearchDatastore_Task request `req` starts, over `root`.
std::vector<MgmtTaskStep> MgmtDatastoreSearch(const SoapRequest& req, const std::string& root);

}  // namespace peldor::testing
