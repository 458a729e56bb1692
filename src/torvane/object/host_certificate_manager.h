// The wrapper of a host's certificate manager, as the host's configuration manager hands it out
// (empty inventory path); it also holds Host, the host it belongs to. Each method sends the API
// method of the same name on the manager's reference.
#pragma once

#include <string>
#include <vector>

#include "torvane/object/common.h"
#include "torvane/object/host_certificate_info.h"
#include "torvane/object/host_system.h"

namespace peldor::torvane::object {

struct HostCertificateManager : Common {
  HostCertificateManager() = default;
  HostCertificateManager(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref,
                         types::ManagedObjectReference host)
      : Common(client, std::move(ref)), Host(std::move(client), std::move(host)) {}

  base::Result<std::string> GenerateCertificateSigningRequest(const base::Context& ctx,
                                                              bool useIpAddressAsCommonName) const;
  base::Result<std::string> GenerateCertificateSigningRequestByDn(
      const base::Context& ctx, const std::string& distinguishedName) const;
  // Installs the certificate, then tells the host's services it changed
  // (NotifyAffectedServices).
  base::Error InstallServerCertificate(const base::Context& ctx, const std::string& cert) const;
  base::Result<std::vector<std::string>> ListCACertificateRevocationLists(
      const base::Context& ctx) const;
  base::Result<std::vector<std::string>> ListCACertificates(const base::Context& ctx) const;
  // Revocation lists are left out of the request when there are none.
  base::Error ReplaceCACertificatesAndCRLs(const base::Context& ctx,
                                           const std::vector<std::string>& caCert,
                                           const std::vector<std::string>& caCrl) const;
  // The manager's "certificateInfo", with the host's SSL thumbprint as the SHA-1 thumbprint
  // (left empty when the host's thumbprint cannot be read). The record holds no certificate, so
  // its names are parsed from the texts.
  base::Result<HostCertificateInfo> CertificateInfo(const base::Context& ctx) const;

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
