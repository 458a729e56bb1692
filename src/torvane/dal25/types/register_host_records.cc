// The records of a host's managers: network, storage, DURV, firewall, services, clock, accounts
// and certificate.
#include "torvane/dal25/types/host_network.h"
#include "torvane/dal25/types/host_services.h"
#include "torvane/dal25/types/host_storage.h"
#include "torvane/dal25/types/register.h"

// Adding a fourth header means one more line here, after which both expansions below pick up its
// records.
#define PELDOR_DAL25_HOST_MANAGER_RECORDS(X) \
  PELDOR_DAL25_HOST_NETWORK_RECORDS(X)       \
  PELDOR_DAL25_HOST_STORAGE_RECORDS(X)       \
  PELDOR_DAL25_HOST_SERVICES_RECORDS(X)

// The descriptors are defined once, in this source file, and the headers only declare them extern.
PELDOR_DAL25_HOST_MANAGER_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

void AddHostRecordTypes() {
  // Gives each record its own name. HostDnsConfigSpec, for instance, is found under that name,
  // while "BaseHostDnsConfig" below leads to HostDnsConfig.
  PELDOR_DAL25_HOST_MANAGER_RECORDS(PELDOR_DAL25_REGISTER)
  AddFamily<BaseHostDnsConfig, HostDnsConfig, HostDnsConfigSpec>();
  AddFamily<BaseHostIpRouteConfig, HostIpRouteConfig, HostIpRouteConfigSpec>();
  AddFamily<BaseKelfsDatastoreSpec, KelfsDatastoreSpec, KelfsDatastoreCreateSpec>();
  // The order matters only for the first record, which becomes the base; further members may
  // follow in any order.
  AddFamily<BaseHostAccountSpec, HostAccountSpec, HostPosixAccountSpec>();
}

}  // namespace peldor::torvane::dal25::types::registry
