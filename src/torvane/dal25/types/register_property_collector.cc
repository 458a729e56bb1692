// The property collector's specs, contents and updates.
#include "torvane/dal25/types/property_collector.h"
#include "torvane/dal25/types/register.h"

// Builds the descriptors for the records listed at the end of property_collector.h, including
// ArrayOfObjectContent.
PELDOR_DAL25_PROPERTY_COLLECTOR_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

void AddPropertyCollectorTypes() {
  // Enumerations are absent from the list, hence the two separate registrations after it.
  PELDOR_DAL25_PROPERTY_COLLECTOR_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_REGISTER(PropertyChangeOp)
  PELDOR_DAL25_REGISTER(ObjectUpdateKind)
  AddFamily<BaseSelectionSpec, SelectionSpec, TraversalSpec>();
}

}  // namespace peldor::torvane::dal25::types::registry
