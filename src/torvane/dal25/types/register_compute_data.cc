// The data records of compute resources, clusters, resource pools, datacenters and datastores.
#include "torvane/dal25/types/compute_data.h"
#include "torvane/dal25/types/register.h"

PELDOR_DAL25_COMPUTE_DATA_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

void AddComputeTypes() {
  PELDOR_DAL25_COMPUTE_DATA_RECORDS(PELDOR_DAL25_REGISTER)
  AddFamily<BaseComputeResourceSummary, ComputeResourceSummary>();
  AddFamily<BaseComputeResourceConfigInfo, ComputeResourceConfigInfo, ClusterConfigInfoEx>();
  AddFamily<BaseResourcePoolSummary, ResourcePoolSummary>();
  AddFamily<BaseDatastoreInfo, DatastoreInfo>();
}

}  // namespace peldor::torvane::dal25::types::registry
