// The chain of managed entities from the root of the server's inventory down to one object, both
// included, read with a single property-collector request that follows the parent links on the
// server. Only Self, Name and Parent of each entity are meaningful.
#pragma once

#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::soap {
class RoundTripper;
}  // namespace peldor::torvane::dal25::soap

namespace peldor::torvane::dal25::mo {

// The entity parts of `obj` and its ancestors, root first, read through the property collector
// `pc` on `rt`. A request or load failure is returned unchanged; a result that is not an entity,
// or an entity (other than a network or switch) without a name, fails the call. When the results
// do not continue the chain, the chain built so far is returned.
base::Result<std::vector<ManagedEntity>> Ancestors(const base::Context& ctx, soap::RoundTripper& rt,
                                                   const types::ManagedObjectReference& pc,
                                                   const types::ManagedObjectReference& obj);

}  // namespace peldor::torvane::dal25::mo
