/*
 * Builds property-collector requests that walk the inventory tree from one start object. Each
 * request is a single filter that pairs a traversal with the one object type whose properties are
 * wanted, so the folders on the way are crossed but not reported. Folders of any depth are covered
 * by naming a traversal and listing a reference to that name among its own next steps.
 */
#include "slthelper/filter_specs.h"

#include <memory>
#include <utility>

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;
namespace reflect = base::reflect;

// A reference to another selection by name. It carries no path of its own, so the name has to
// match that of a traversal in the same request.
types::BaseSelectionSpec Select(std::string name) {
  auto spec = std::make_shared<types::SelectionSpec>();
  spec->Name = std::move(name);
  types::BaseSelectionSpec held;
  held.Set(reflect::TypeOf<std::shared_ptr<types::SelectionSpec>>(),
           std::make_shared<std::shared_ptr<types::SelectionSpec>>(std::move(spec)));
  return held;
}

types::BaseSelectionSpec Traverse(std::string name, std::string type, std::string path,
                                  std::vector<types::BaseSelectionSpec> selectSet) {
  auto spec = std::make_shared<types::TraversalSpec>();
  spec->Name = std::move(name);
  spec->Type = std::move(type);
  spec->Path = std::move(path);
  spec->SelectSet = std::move(selectSet);
  types::BaseSelectionSpec held;
  held.Set(reflect::TypeOf<std::shared_ptr<types::TraversalSpec>>(),
           std::make_shared<std::shared_ptr<types::TraversalSpec>>(std::move(spec)));
  return held;
}

types::RetrieveProperties Request(const types::ManagedObjectReference& start,
                                  types::BaseSelectionSpec traversal, types::PropertySpec props) {
  types::PropertyFilterSpec filter;
  filter.ObjectSet.push_back({start, true, {std::move(traversal)}});
  filter.PropSet.push_back(std::move(props));
  types::RetrieveProperties req;
  req.SpecSet.push_back(std::move(filter));
  return req;
}

}  // namespace

const std::vector<std::string>& hostProperties() {
  static const std::vector<std::string> paths = {
      "name",
      "config.product.version",
      "runtime.connectionState",
      "runtime.powerState",
      "runtime.inMaintenanceMode",
      "config.virtualNicManagerInfo.netConfig",
      "runtime.bootTime",
      "summary.config.port",
  };
  return paths;
}

types::RetrieveProperties dcRetrievalFilterSpec(const types::ManagedObjectReference& rootFolder) {
  std::vector<types::BaseSelectionSpec> recurse;
  // The traversal lists itself, so the step from a folder to its children repeats at each level:
  // for root/A/B/dc1 it goes from root to A, from A to B and from B to dc1.
  recurse.push_back(Select("dc-recurse"));
  return Request(rootFolder, Traverse("dc-recurse", "Folder", "childEntity", std::move(recurse)),
                 {"Datacenter", false, {"hostFolder"}});
}

types::RetrieveProperties hostRetrievalFilterSpec(const types::ManagedObjectReference& dc) {
  // Built from the inside out, since each step holds those that follow it. A folder's child leads
  // either to the hosts of a compute resource or, by the name folder-recurse, into the next
  // folder.
  std::vector<types::BaseSelectionSpec> inFolder;
  inFolder.push_back(Traverse("", "ComputeResource", "host", {}));
  inFolder.push_back(Select("folder-recurse"));
  std::vector<types::BaseSelectionSpec> fromDc;
  fromDc.push_back(Traverse("folder-recurse", "Folder", "childEntity", std::move(inFolder)));
  return Request(dc, Traverse("", dc.Type, "hostFolder", std::move(fromDc)),
                 {"HostSystem", false, hostProperties()});
}

}  // namespace peldor::slthelper
