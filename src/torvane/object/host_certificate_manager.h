// The wrapper of a host's certificate manager, as the host's configuration manager hands it out
// (empty inventory path); it also holds Host, the host it belongs to.
#pragma once

#include "torvane/object/common.h"
#include "torvane/object/host_system.h"

namespace peldor::torvane::object {

struct HostCertificateManager : Common {
  HostCertificateManager() = default;
  HostCertificateManager(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref,
                         types::ManagedObjectReference host)
      : Common(client, std::move(ref)), Host(std::move(client), std::move(host)) {}

  // The host, with an empty inventory path.
  HostSystem Host;
};

// The certificate manager `r` of the host `host`.
inline HostCertificateManager NewHostCertificateManager(std::shared_ptr<dal25::Client> c,
                                                        types::ManagedObjectReference r,
                                                        types::ManagedObjectReference host) {
  return HostCertificateManager(std::move(c), std::move(r), std::move(host));
}

}  // namespace peldor::torvane::object
