/*
 * Turns the operations of resource pools and virtual applications into requests on the wrapper's
 * own reference. Most are a single call of Plain, which fills the request record in argument
 * order, sends it and shapes the answer, so the arguments must keep the order of the record's
 * fields. Owner reads a property instead, and the pool's UpdateConfig completes its record before
 * sending.
 */
#include "torvane/object/resource_pool.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/object/wrappers.h"
#include "torvane/trelv/lease.h"

namespace peldor::torvane::object {

namespace methods = dal25::methods;

base::Result<Reference> ResourcePool::Owner(const base::Context& ctx) const {
  dal25::mo::ResourcePool pool;
  // Only "owner" is fetched, so the other fields of `pool` stay unset and must not be relied on
  // here.
  if (base::Error err = Properties(ctx, r, {"owner"}, &pool)) return {{}, err};
  // The owner's kind is known only now, from the reference. A kind NewReference does not know
  // comes back as its error.
  return NewReference(c, std::move(pool.Owner));
}

base::Result<ResourcePool> ResourcePool::Create(const base::Context& ctx, std::string name,
                                                types::ResourceConfigSpec spec) const {
  return Plain<methods::CreateResourcePool, As<ResourcePool>>(ctx, *this, std::move(name),
                                                              std::move(spec));
}

base::Result<VirtualApp> ResourcePool::CreateVApp(const base::Context& ctx, std::string name,
                                                  types::ResourceConfigSpec resSpec,
                                                  types::VAppConfigSpec configSpec,
                                                  const Folder* vmFolder) const {
  // `vmFolder` is passed as a pointer on purpose: Plain makes an absent optional field of null and
  // a reference of anything else.
  return Plain<methods::CreateVApp, As<VirtualApp>>(ctx, *this, std::move(name), std::move(resSpec),
                                                    std::move(configSpec), vmFolder);
}

base::Result<trelv::Lease> ResourcePool::ImportVApp(const base::Context& ctx,
                                                    types::BaseImportSpec spec,
                                                    const Folder* folder,
                                                    const HostSystem* host) const {
  // The lease is built like any other wrapper, from this pool's client and the returned reference.
  return Plain<methods::ImportVApp, As<trelv::Lease>>(ctx, *this, std::move(spec), folder, host);
}

base::Error ResourcePool::DestroyChildren(const base::Context& ctx) const {
  return Plain<methods::DestroyChildren, AsNone>(ctx, *this);
}

base::Error ResourcePool::UpdateConfig(
    const base::Context& ctx, std::string name,
    const std::optional<types::ResourceConfigSpec>& config) const {
  std::optional<types::ResourceConfigSpec> sent = config;
  // An entity the caller has set is kept. Called on resgroup-8, a record without one goes out
  // naming resgroup-8, while one naming resgroup-1 still names resgroup-1.
  if (sent && !sent->Entity) sent->Entity = r;
  return Plain<methods::UpdateConfig, AsNone>(ctx, *this, std::move(name), std::move(sent));
}

base::Result<Task> VirtualApp::CreateChildVM(const base::Context& ctx,
                                             types::VirtualMachineConfigSpec config,
                                             const HostSystem* host) const {
  return Plain<methods::CreateChildVM_Task, AsTask>(ctx, *this, std::move(config), host);
}

base::Error VirtualApp::UpdateConfig(const base::Context& ctx, types::VAppConfigSpec spec) const {
  // Hides the pool's UpdateConfig, since a virtual application has its own method and record for
  // this.
  return Plain<methods::UpdateVAppConfig, AsNone>(ctx, *this, std::move(spec));
}

base::Result<Task> VirtualApp::PowerOn(const base::Context& ctx) const {
  return Plain<methods::PowerOnVApp_Task, AsTask>(ctx, *this);
}

base::Result<Task> VirtualApp::PowerOff(const base::Context& ctx, bool force) const {
  // `force` is sent as given, so false appears in the request too.
  return Plain<methods::PowerOffVApp_Task, AsTask>(ctx, *this, force);
}

base::Result<Task> VirtualApp::Suspend(const base::Context& ctx) const {
  return Plain<methods::SuspendVApp_Task, AsTask>(ctx, *this);
}

base::Result<Task> VirtualApp::Clone(const base::Context& ctx, std::string name,
                                     types::ManagedObjectReference target,
                                     types::VAppCloneSpec spec) const {
  return Plain<methods::CloneVApp_Task, AsTask>(ctx, *this, std::move(name), std::move(target),
                                                std::move(spec));
}

}  // namespace peldor::torvane::object
