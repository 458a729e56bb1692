#include "torvane/object/common.h"

#include "torvane/property/collector.h"

namespace peldor::torvane::object {

base::Error Common::Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                               const std::vector<std::string>& paths,
                               base::reflect::Value dst) const {
  return property::DefaultCollector(c).Retrieve(ctx, {obj}, paths, dst);
}

}  // namespace peldor::torvane::object
