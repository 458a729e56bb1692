// The data records of entities and hosts.
#include "torvane/dal25/types/entity_data.h"
#include "torvane/dal25/types/host_data.h"
#include "torvane/dal25/types/register.h"

// Two separate lists, each expanded here and again in AddHostTypes; a header added to this group
// needs both expansions.
PELDOR_DAL25_ENTITY_DATA_RECORDS(PELDOR_DAL25_INSTANTIATE)
PELDOR_DAL25_HOST_DATA_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

// No polymorphic families in this group, only records under their own names and three
// enumerations, which are outside the record lists.
void AddHostTypes() {
  PELDOR_DAL25_ENTITY_DATA_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_HOST_DATA_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_REGISTER(ManagedEntityStatus)
  PELDOR_DAL25_REGISTER(HostSystemConnectionState)
  PELDOR_DAL25_REGISTER(HostSystemPowerState)
}

}  // namespace peldor::torvane::dal25::types::registry
