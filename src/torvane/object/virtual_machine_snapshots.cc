// Finding a machine's snapshot by name, reference value or path, and the operations sent on the
// snapshot found.
#include <map>

#include "base/gofmt/path.h"
#include "base/gofmt/quote.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/object/virtual_machine.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// Every key a snapshot answers to, with the snapshots that answer to it in the order met.
using SnapshotMap = std::map<std::string, std::vector<types::ManagedObjectReference>, std::less<>>;

// Adds the nodes of `trees` (children of the node at `parent`, empty for the roots) and their
// descendants, depth first. A node answers to its name, its reference's value and, below a
// root, its path; a node whose keys coincide is listed once per key.
void AddSnapshots(SnapshotMap& found, const std::string& parent,
                  const std::vector<types::VirtualMachineSnapshotTree>& trees) {
  for (const types::VirtualMachineSnapshotTree& node : trees) {
    std::string path = node.Name;
    found[node.Name].push_back(node.Snapshot);
    found[node.Snapshot.Value].push_back(node.Snapshot);
    if (!parent.empty()) {
      path = base::gofmt::path::Join({parent, node.Name});
      found[path].push_back(node.Snapshot);
    }
    AddSnapshots(found, path, node.ChildSnapshotList);
  }
}

// The snapshot's own reference takes the place of the machine's.
Common SnapshotOf(const Common& vm, types::ManagedObjectReference snapshot) {
  return Common(vm.Client(), std::move(snapshot));
}

}  // namespace

base::Result<types::ManagedObjectReference> VirtualMachine::FindSnapshot(
    const base::Context& ctx, std::string_view name) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"snapshot"}, &vm)) return {{}, err};
  if (!vm.Snapshot || vm.Snapshot->RootSnapshotList.empty()) {
    return {{}, base::Error::New("no snapshots for this VM")};
  }
  SnapshotMap found;
  AddSnapshots(found, "", vm.Snapshot->RootSnapshotList);
  auto it = found.find(name);
  if (it == found.end()) {
    return {{}, base::Error::New("snapshot " + base::gofmt::Quote(name) + " not found")};
  }
  if (it->second.size() > 1) {
    return {{},
            base::Error::New(base::gofmt::Quote(name) + " resolves to " +
                             std::to_string(it->second.size()) + " snapshots")};
  }
  return {std::move(it->second.front()), {}};
}

base::Result<Task> VirtualMachine::RemoveSnapshot(const base::Context& ctx, std::string_view name,
                                                  bool removeChildren,
                                                  std::optional<bool> consolidate) const {
  auto [snapshot, err] = FindSnapshot(ctx, name);
  if (err) return {{}, err};
  return Plain<methods::RemoveSnapshot_Task, AsTask>(ctx, SnapshotOf(*this, std::move(snapshot)),
                                                     removeChildren, consolidate);
}

base::Result<Task> VirtualMachine::RevertToSnapshot(const base::Context& ctx, std::string_view name,
                                                    bool suppressPowerOn) const {
  auto [snapshot, err] = FindSnapshot(ctx, name);
  if (err) return {{}, err};
  return Plain<methods::RevertToSnapshot_Task, AsTask>(
      ctx, SnapshotOf(*this, std::move(snapshot)), std::optional<types::ManagedObjectReference>(),
      std::optional<bool>(suppressPowerOn));
}

}  // namespace peldor::torvane::object
