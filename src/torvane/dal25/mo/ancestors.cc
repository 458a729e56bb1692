/*
 * Reads an object and its inventory parents in one property-collector request and returns them
 * root first. The traversal specs refer back to one of themselves by name, so the server climbs
 * the whole line. Each result is copied as a ManagedEntity, and a name or parent missing there is
 * taken from the concrete type. The last loop then links the copies by their parents, so it needs
 * those filled in first.
 */
#include "torvane/dal25/mo/ancestors.h"

#include <memory>

#include "base/gofmt/verbs.h"
#include "torvane/dal25/mo/kinds.h"
#include "torvane/dal25/mo/loader.h"

namespace peldor::torvane::dal25::mo {
namespace {

namespace reflect = base::reflect;

// The type given and the value stored must agree: both are the shared_ptr to the spec, not the
// spec itself.
types::BaseSelectionSpec Select(std::shared_ptr<types::SelectionSpec> spec) {
  types::BaseSelectionSpec held;
  held.Set(reflect::TypeOf<std::shared_ptr<types::SelectionSpec>>(),
           std::make_shared<std::shared_ptr<types::SelectionSpec>>(std::move(spec)));
  return held;
}

types::BaseSelectionSpec Traverse(std::shared_ptr<types::TraversalSpec> spec) {
  types::BaseSelectionSpec held;
  held.Set(reflect::TypeOf<std::shared_ptr<types::TraversalSpec>>(),
           std::make_shared<std::shared_ptr<types::TraversalSpec>>(std::move(spec)));
  return held;
}

types::BaseSelectionSpec TraversalOf(std::string name, std::string type, std::string path) {
  auto spec = std::make_shared<types::TraversalSpec>();
  spec->Name = std::move(name);
  spec->Type = std::move(type);
  spec->Path = std::move(path);
  spec->Skip = false;
  auto back = std::make_shared<types::SelectionSpec>();
  // Naming the spec traverseParent makes the climb recursive. The VirtualMachine spec names it
  // too, so the climb goes on from the virtual application.
  back->Name = "traverseParent";
  spec->SelectSet.push_back(Select(std::move(back)));
  return Traverse(std::move(spec));
}

std::string GoSyntax(const types::ManagedObjectReference& ref) {
  return base::gofmt::GoSyntaxRecord(
      "types.ManagedObjectReference",
      {{"Type", base::gofmt::GoSyntax(ref.Type)}, {"Value", base::gofmt::GoSyntax(ref.Value)}});
}

// Points into held, so it is valid only as long as held is; null for other types.
const std::string* NetworkName(const reflect::Any& held) {
  const reflect::Type* t = held.type();
  if (t == reflect::TypeOf<Network>()) return &static_cast<const Network*>(held.value())->Name;
  if (t == reflect::TypeOf<OpaqueNetwork>()) {
    return &static_cast<const OpaqueNetwork*>(held.value())->Name;
  }
  if (t == reflect::TypeOf<DistributedVirtualPortgroup>()) {
    return &static_cast<const DistributedVirtualPortgroup*>(held.value())->Name;
  }
  return nullptr;
}

}  // namespace

base::Result<std::vector<ManagedEntity>> Ancestors(const base::Context& ctx, soap::RoundTripper& rt,
                                                   const types::ManagedObjectReference& pc,
                                                   const types::ManagedObjectReference& obj) {
  types::ObjectSpec object;
  object.Obj = obj;
  object.Skip = false;
  object.SelectSet.push_back(TraversalOf("traverseParent", "ManagedEntity", "parent"));
  object.SelectSet.push_back(TraversalOf("", "VirtualMachine", "parentVApp"));
  types::PropertyFilterSpec filter;
  filter.ObjectSet.push_back(std::move(object));
  filter.PropSet.push_back({"ManagedEntity", std::nullopt, {"name", "parent"}});
  filter.PropSet.push_back({"VirtualMachine", std::nullopt, {"parentVApp"}});
  types::RetrieveProperties req{pc, {std::move(filter)}};

  std::vector<reflect::Any> results;
  if (base::Error err = RetrievePropertiesForRequest(ctx, rt, req, &results)) return {{}, err};

  std::vector<ManagedEntity> entities;
  entities.reserve(results.size());
  for (const reflect::Any& held : results) {
    const ManagedEntity* part = GetManagedEntity(held);
    if (part == nullptr) {
      return {{}, base::Error::New("Ancestors: " + held.type()->name + " is not a managed entity")};
    }
    // A copy, since the name and parent may be filled in below while the results stay const.
    ManagedEntity e = *part;
    if (e.Name.empty()) {
      if (const std::string* name = NetworkName(held)) {
        e.Name = *name;
      } else if (held.type() != reflect::TypeOf<DistributedVirtualSwitch>()) {
        return {{}, base::Error::New(GoSyntax(e.Self) + " Name is empty")};
      }
    }
    // A machine inside a virtual application may have no parent but a parentVApp. Without this
    // step it would pass for a root.
    if (!e.Parent && held.type() == reflect::TypeOf<VirtualMachine>()) {
      e.Parent = static_cast<const VirtualMachine*>(held.value())->ParentVApp;
    }
    entities.push_back(std::move(e));
  }

  std::vector<ManagedEntity> chain;
  // A result is taken once: a parentless one met again in a later pass would repeat the root.
  std::vector<bool> taken(entities.size(), false);
  // The first pass seeks an empty reference, so it takes an entity without a parent; later passes
  // take the child of the last one. Results host, dc, root, in that order, give root, dc, host.
  while (chain.size() < entities.size()) {
    types::ManagedObjectReference sought =
        chain.empty() ? types::ManagedObjectReference{} : chain.back().Self;
    bool continued = false;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const ManagedEntity& e = entities[i];
      if (!taken[i] && (!e.Parent || *e.Parent == sought)) {
        chain.push_back(e);
        taken[i] = true;
        continued = true;
        break;
      }
    }
    // Results that do not form one chain end the walk with what it has.
    if (!continued) break;
  }
  return {std::move(chain), {}};
}

}  // namespace peldor::torvane::dal25::mo
