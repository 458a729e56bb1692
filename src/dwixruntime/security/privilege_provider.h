// PrivilegeProviderImpl: the privileges a call needs, from the API metadata: the operation's own,
// its package's, and, for every resource id found in the input at a path the metadata guards, the
// privileges of that path.
//
// Privileges are merged, never dropped: two paths that name the same resource (or repeated
// entries for one parameter) give one entry holding the union of their privileges.
//
// Indexed once at start-up (LoadMetadata must not run while calls are served); afterwards only
// read, by many request threads at once.
#pragma once

#include <memory>
#include <string_view>

#include "dwixruntime/metadata/api_metadata.h"
#include "dwixruntime/security/authorization.h"

namespace peldor::dwixruntime::security {

class PrivilegeProviderImpl final : public PrivilegeProvider {
 public:
  // Use NewPrivilegeProviderImpl.
  explicit PrivilegeProviderImpl(std::shared_ptr<const metadata::ApiMetadata> apiMetadata)
      : apiMetadata_(std::move(apiMetadata)) {}

  // Indexes the operations (by service id "." name), packages and structures of every
  // component; a later entry of the same key replaces an earlier one.
  void LoadMetadata();

  // The operation entry, the package entry (when the package is described) and the resource
  // entries of the input; the runtime error "dwix.security.authorization.exception" for an
  // operation the metadata lacks, an input that is neither absent, VOID nor a structure, or a
  // name of fewer than three parts.
  base::Result<PrivilegeMap> GetPrivilegeInfo(std::string_view fullyQualifiedOperName,
                                              const data::DataValuePtr& input) const override;

 private:
  std::shared_ptr<const metadata::ApiMetadata> apiMetadata_;
  metadata::info::InfoMap<metadata::info::OperationInfo> operationInfo_;
  metadata::info::InfoMap<metadata::info::PackageInfo> packageInfo_;
  metadata::info::InfoMap<metadata::info::StructureInfo> structureInfo_;
};

// A provider over `apiMetadata`, indexed.
std::shared_ptr<PrivilegeProviderImpl> NewPrivilegeProviderImpl(
    std::shared_ptr<const metadata::ApiMetadata> apiMetadata);

}  // namespace peldor::dwixruntime::security
