/*
 * Sends each folder operation as one request through Plain and turns the reply into a task or into
 * a wrapper of what was created; listing the children reads a property instead. By-value arguments
 * are moved on into the request, while pools and hosts are passed by reference or pointer. Since
 * StoragePod derives from Folder, the same code serves both, with the object's own reference as
 * the target.
 */
#include "torvane/object/folder.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/object/wrappers.h"

namespace peldor::torvane::object {

namespace methods = dal25::methods;

base::Result<std::vector<object::Reference>> Folder::Children(const base::Context& ctx) const {
  dal25::mo::Folder folder;
  // Only childEntity is asked for, so the other fields of the local record keep their initial
  // values and must not be read here.
  if (base::Error err = Properties(ctx, r, {"childEntity"}, &folder)) return {{}, err};
  std::vector<object::Reference> children;
  // An upper bound: with four children of which one has no wrapper, room is made for four and
  // three are returned.
  children.reserve(folder.ChildEntity.size());
  // The loop variable is a non-const reference so that each child can be moved out of the local
  // record, which is not used again.
  for (types::ManagedObjectReference& child : folder.ChildEntity) {
    auto [wrapper, unknown] = NewReference(c, std::move(child));
    // A kind without wrapper is no child a caller can act on.
    if (!unknown) children.push_back(std::move(wrapper));
  }
  return {std::move(children), {}};
}

base::Result<Folder> Folder::CreateFolder(const base::Context& ctx, std::string name) const {
  return Plain<methods::CreateFolder, As<Folder>>(ctx, *this, std::move(name));
}

base::Result<StoragePod> Folder::CreateStoragePod(const base::Context& ctx,
                                                  std::string name) const {
  return Plain<methods::CreateStoragePod, As<StoragePod>>(ctx, *this, std::move(name));
}

base::Result<std::optional<Datacenter>> Folder::CreateDatacenter(const base::Context& ctx,
                                                                 std::string name) const {
  // With Absent::kSuccess the result is an optional, unlike that of CreateFolder, so a caller
  // checks the error first and then whether there is a value.
  return Plain<methods::CreateDatacenter, As<Datacenter>, methods::Absent::kSuccess>(
      ctx, *this, std::move(name));
}

base::Result<std::optional<ClusterComputeResource>> Folder::CreateCluster(
    const base::Context& ctx, std::string name, types::ClusterConfigSpecEx spec) const {
  return Plain<methods::CreateClusterEx, As<ClusterComputeResource>, methods::Absent::kSuccess>(
      ctx, *this, std::move(name), std::move(spec));
}

base::Result<Task> Folder::AddStandaloneHost(
    const base::Context& ctx, types::HostConnectSpec spec, bool addConnected,
    types::BaseComputeResourceConfigSpec compResSpec) const {
  // The configuration goes before addConnected here, the reverse of this method's own parameter
  // order; Plain takes the arguments in this order.
  return Plain<methods::AddStandaloneHost_Task, AsTask>(ctx, *this, std::move(spec),
                                                        std::move(compResSpec), addConnected);
}

base::Result<Task> Folder::CreateVM(const base::Context& ctx,
                                    types::VirtualMachineConfigSpec config,
                                    const ResourcePool& pool, const HostSystem* host) const {
  // The pool is a reference because a new machine must have one; the host is a pointer and may be
  // null.
  return Plain<methods::CreateVM_Task, AsTask>(ctx, *this, std::move(config), pool, host);
}

base::Result<Task> Folder::RegisterVM(const base::Context& ctx, std::string path, std::string name,
                                      bool asTemplate, const ResourcePool* pool,
                                      const HostSystem* host) const {
  // The request leaves an empty name out.
  return Plain<methods::RegisterVM_Task, AsTask>(ctx, *this, std::move(path), std::move(name),
                                                 asTemplate, pool, host);
}

base::Result<Task> Folder::CreateDVS(const base::Context& ctx, types::DVSCreateSpec spec) const {
  return Plain<methods::CreateDVS_Task, AsTask>(ctx, *this, std::move(spec));
}

base::Result<Task> Folder::MoveInto(const base::Context& ctx,
                                    std::vector<types::ManagedObjectReference> list) const {
  return Plain<methods::MoveIntoFolder_Task, AsTask>(ctx, *this, std::move(list));
}

}  // namespace peldor::torvane::object
