/*
 * Turns each file operation into one request through Plain, whose first template argument names
 * the method and whose second says how the reply is read. Copy, delete and move give a Task, so a
 * result without error means only that the work was accepted, and the caller waits on the task for
 * its outcome. Making a directory has no task and gives just an error.
 */
#include "torvane/object/file_manager.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/datacenter.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {

namespace methods = dal25::methods;

base::Result<Task> FileManager::CopyDatastoreFile(
    const base::Context& ctx, const std::string& sourceName, const Datacenter* sourceDatacenter,
    const std::string& destinationName, const Datacenter* destinationDatacenter, bool force) const {
  // Plain takes the arguments by position. Both names have the same type, so swapping the source
  // pair with the destination pair would still compile and copy the wrong way.
  return Plain<methods::CopyDatastoreFile_Task, AsTask>(
      ctx, *this, sourceName, sourceDatacenter, destinationName, destinationDatacenter, force);
}

base::Result<Task> FileManager::DeleteDatastoreFile(const base::Context& ctx,
                                                    const std::string& name,
                                                    const Datacenter* datacenter) const {
  return Plain<methods::DeleteDatastoreFile_Task, AsTask>(ctx, *this, name, datacenter);
}

base::Error FileManager::MakeDirectory(const base::Context& ctx, const std::string& name,
                                       const Datacenter* datacenter,
                                       bool createParentDirectories) const {
  return Plain<methods::MakeDirectory, AsNone>(ctx, *this, name, datacenter,
                                               createParentDirectories);
}

base::Result<Task> FileManager::MoveDatastoreFile(
    const base::Context& ctx, const std::string& sourceName, const Datacenter* sourceDatacenter,
    const std::string& destinationName, const Datacenter* destinationDatacenter, bool force) const {
  return Plain<methods::MoveDatastoreFile_Task, AsTask>(
      ctx, *this, sourceName, sourceDatacenter, destinationName, destinationDatacenter, force);
}

}  // namespace peldor::torvane::object
