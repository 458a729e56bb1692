// Datastore searches of the stand-in management server (mgmt_server.h) over a test directory
// that holds one folder per datastore, as the file endpoint (file_server.h) serves it: a
// SearchDatastore_Task on any browser for the folder "[ds1] a" lists "<root>/ds1/a". The task
// succeeds with one HostDatastoreBrowserSearchResults (the entries whose names match a pattern
// of the spec, all of them without patterns; a folder as FolderFileInfo, anything else as
// FileInfo, with its size) or, for a folder that does not exist, fails with the fault
// FileNotFound.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_tasks.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// The file or folder of the datastore path `name` ("[ds1] a/b" is "<root>/ds1/a/b"); none for a
// text that is no datastore path or that has a ".." element.
std::optional<std::filesystem::path> MgmtDatastoreFile(const std::string& root,
                                                       std::string_view name);
// The last step of a task that found no file or folder `name`: the fault FileNotFound.
MgmtTaskStep MgmtFileNotFound(const std::string& name);
// Text with "<", ">" and "&" escaped for an XML element.
std::string MgmtEscaped(std::string_view text);

// The script of the task a SearchDatastore_Task request `req` starts, over `root`.
std::vector<MgmtTaskStep> MgmtDatastoreSearch(const SoapRequest& req, const std::string& root);

}  // namespace peldor::testing
