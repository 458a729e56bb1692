// The wrapper of a datacenter ("Datacenter"): its four root folders and the power-on of several
// of its machines. Destroy (Destroy_Task) is Common's.
#pragma once

#include <vector>

#include "torvane/dal25/types/option_value.h"
#include "torvane/object/common.h"
#include "torvane/object/folder.h"

namespace peldor::torvane::object {

// The root folders of a datacenter, each with the inventory path "/<datacenter>/<folder>".
struct DatacenterFolders {
  Folder VmFolder;
  Folder HostFolder;
  Folder DatastoreFolder;
  Folder NetworkFolder;
};

struct Datacenter : Common {
  using Common::Common;

  // The folders, their paths made from the datacenter's name as the server reports it (put in
  // unchanged, "/" included); this wrapper's own inventory path plays no part.
  base::Result<DatacenterFolders> Folders(const base::Context& ctx) const;

  // Powers the machines `vms` on. Toward the management server: one PowerOnMultiVM_Task with
  // `options`, whose task is returned. Toward a single host: one PowerOnVM_Task per machine in
  // order, each awaited before the next; a machine already powered on (the fault
  // InvalidPowerState) is passed over, any other failure is returned at once and the machines
  // after it are left off (those before stay on); no task is returned.
  base::Result<std::optional<Task>> PowerOnVM(
      const base::Context& ctx, const std::vector<types::ManagedObjectReference>& vms,
      std::vector<types::BaseOptionValue> options = {}) const;
};

inline constexpr auto NewDatacenter = &New<Datacenter>;

}  // namespace peldor::torvane::object
