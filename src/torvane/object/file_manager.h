// The wrapper of the service's file manager, which copies, moves and deletes datastore files and
// makes folders (the reference is FileManager of the client's service content).
//
// Names are datastore path texts ("[ds1] a/b.txt"); a datacenter given as null is left out of
// the request. Tasks are returned as soon as the server has accepted them.
#pragma once

#include <string>

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Datacenter;

struct FileManager : Common {
  using Common::Common;

  // CopyDatastoreFile_Task; `force` (overwrite the destination) is always sent.
  base::Result<Task> CopyDatastoreFile(const base::Context& ctx, const std::string& sourceName,
                                       const Datacenter* sourceDatacenter,
                                       const std::string& destinationName,
                                       const Datacenter* destinationDatacenter, bool force) const;
  base::Result<Task> DeleteDatastoreFile(const base::Context& ctx, const std::string& name,
                                         const Datacenter* datacenter) const;
  // MakeDirectory; `createParentDirectories` is always sent.
  base::Error MakeDirectory(const base::Context& ctx, const std::string& name,
                            const Datacenter* datacenter, bool createParentDirectories) const;
  // MoveDatastoreFile_Task; `force` is always sent.
  base::Result<Task> MoveDatastoreFile(const base::Context& ctx, const std::string& sourceName,
                                       const Datacenter* sourceDatacenter,
                                       const std::string& destinationName,
                                       const Datacenter* destinationDatacenter, bool force) const;
};

inline constexpr auto NewFileManager = &New<FileManager>;

}  // namespace peldor::torvane::object
