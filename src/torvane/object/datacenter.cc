#include "torvane/object/datacenter.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/task_faults.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/task/error.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// Whether the server reported that the machine is already in the asked-for power state, either
// as the task's fault or as the fault of a call.
bool IsInvalidPowerState(const base::Error& err) {
  if (const auto* failed = err.As<task::Error>()) {
    return types::PartOf<types::InvalidPowerState>(failed->Fault()) != nullptr;
  }
  if (const auto* call = err.As<dal25::soap::soapFaultError>()) {
    return types::PartOf<types::InvalidPowerState>(call->fault.DalFault()) != nullptr;
  }
  return false;
}

Folder FolderAt(const std::shared_ptr<dal25::Client>& c, types::ManagedObjectReference ref,
                const std::string& datacenter, const char* folder) {
  Folder f = NewFolder(c, std::move(ref));
  f.SetInventoryPath("/" + datacenter + "/" + folder);
  return f;
}

}  // namespace

base::Result<DatacenterFolders> Datacenter::Folders(const base::Context& ctx) const {
  dal25::mo::Datacenter dc;
  if (base::Error err = Properties(
          ctx, r, {"name", "vmFolder", "hostFolder", "datastoreFolder", "networkFolder"}, &dc)) {
    return {{}, err};
  }
  return {DatacenterFolders{
              FolderAt(c, std::move(dc.VmFolder), dc.Name, "vm"),
              FolderAt(c, std::move(dc.HostFolder), dc.Name, "host"),
              FolderAt(c, std::move(dc.DatastoreFolder), dc.Name, "datastore"),
              FolderAt(c, std::move(dc.NetworkFolder), dc.Name, "network"),
          },
          {}};
}

base::Result<std::optional<Task>> Datacenter::PowerOnVM(
    const base::Context& ctx, const std::vector<types::ManagedObjectReference>& vms,
    std::vector<types::BaseOptionValue> options) const {
  if (c->ServiceContent.About.ApiType == "Saltrim") {
    auto [task, err] =
        Plain<methods::PowerOnMultiVM_Task, AsTask>(ctx, *this, vms, std::move(options));
    if (err) return {std::nullopt, err};
    return {std::move(task), {}};
  }
  for (const types::ManagedObjectReference& vm : vms) {
    auto [task, err] = Plain<methods::PowerOnVM_Task, AsTask>(
        ctx, Common(c, vm), std::optional<types::ManagedObjectReference>());
    if (err) return {std::nullopt, err};
    // A lost connection or any other failure leaves it unknown whether the machine came on:
    // only a machine that is already on is passed over.
    if (base::Error wait_err = task.Wait(ctx); wait_err && !IsInvalidPowerState(wait_err)) {
      return {std::nullopt, wait_err};
    }
  }
  return {std::nullopt, {}};
}

}  // namespace peldor::torvane::object
