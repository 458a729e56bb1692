// ApiMetadata: the API metadata file(s) of the JSON-RPC API read into a tree of records: its
// components, their packages, services, structures, operations and fields, with the privileges
// that guard operations, packages and property paths.
//
// Built once, at start-up, by NewApiMetadata; afterwards the tree is only read, by any number of
// threads, without locks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/metadata/info/keyed.h"
#include "dwixruntime/metadata/info/service_info.h"

namespace peldor::dwixruntime::metadata {

class ApiMetadata {
 public:
  ApiMetadata(std::vector<std::string> metamodelFilePaths,
              std::vector<std::string> privilegeFilePaths)
      : metamodelFilePaths_(std::move(metamodelFilePaths)),
        privilegeFilePaths_(std::move(privilegeFilePaths)) {}

  // The components by name.
  const info::InfoMap<info::ComponentInfo>& ComponentInfo() const { return compInfo_; }

  // Reads every metamodel file, then every privilege file, into the components. A file that
  // cannot be read is logged ("Error reading authorization metadata file <path>") and fails with
  // the reader's error; the first failure ends the load.
  base::Error LoadAuthzMetadata();

 private:
  info::InfoMap<info::ComponentInfo> compInfo_;
  std::vector<std::string> metamodelFilePaths_;
  std::vector<std::string> privilegeFilePaths_;
};

// The metadata of the files, or no metadata and the first failure of LoadAuthzMetadata.
base::Result<std::shared_ptr<const ApiMetadata>> NewApiMetadata(
    std::vector<std::string> metamodelFilePaths, std::vector<std::string> privilegeFilePaths);

}  // namespace peldor::dwixruntime::metadata
