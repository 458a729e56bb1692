/*
 * Sends the certificate operations of one host to the server and reads back its certificate
 * information. Most methods are a single Plain call, with AsValue where the reply carries a result
 * and AsNone where just success or failure matters. InstallServerCertificate sends a second
 * request after the first, built from the record types declared here. CertificateInfo joins
 * properties of two objects, the manager and the Host held beside it.
 */
#include "torvane/object/host_certificate_manager.h"

#include <memory>
#include <utility>

#include "base/reflect/type_of.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// NotifyAffectedServices has no request record among the API's: its request holds only _this,
// its response nothing.
struct notifyAffectedServicesRequest {
  // The tag gives the field its wire name `_this`, the element that tells the server which object
  // the method is called on.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(notifyAffectedServicesRequest, "object", PELDOR_FIELD(This, R"(xml:"_this")"))

struct notifyAffectedServicesResponse {};
PELDOR_RECORD(notifyAffectedServicesResponse, "object")

using notifyAffectedServicesBody =
    methods::Body<notifyAffectedServicesRequest, notifyAffectedServicesResponse>;

}  // namespace

base::Result<std::string> HostCertificateManager::GenerateCertificateSigningRequest(
    const base::Context& ctx, bool useIpAddressAsCommonName) const {
  return Plain<methods::GenerateCertificateSigningRequest, AsValue>(ctx, *this,
                                                                    useIpAddressAsCommonName);
}

base::Result<std::string> HostCertificateManager::GenerateCertificateSigningRequestByDn(
    const base::Context& ctx, const std::string& distinguishedName) const {
  return Plain<methods::GenerateCertificateSigningRequestByDn, AsValue>(ctx, *this,
                                                                        distinguishedName);
}

base::Error HostCertificateManager::InstallServerCertificate(const base::Context& ctx,
                                                             const std::string& cert) const {
  // A failed installation returns here, so the services are not told of a certificate that was
  // never installed.
  if (base::Error err = Plain<methods::InstallServerCertificate, AsNone>(ctx, *this, cert)) {
    return err;
  }
  notifyAffectedServicesBody request("NotifyAffectedServices");
  request.Req = std::make_shared<notifyAffectedServicesRequest>(notifyAffectedServicesRequest{r});
  notifyAffectedServicesBody reply("NotifyAffectedServices");
  // The certificate is already installed at this point. An error from this exchange therefore does
  // not mean that the installation was undone.
  return methods::Exchange(ctx, *c, request, reply);
}

base::Result<std::vector<std::string>> HostCertificateManager::ListCACertificateRevocationLists(
    const base::Context& ctx) const {
  // With kSuccess, a reply without any list counts as an empty vector and not as a failure.
  return Plain<methods::ListCACertificateRevocationLists, AsValue, methods::Absent::kSuccess>(
      ctx, *this);
}

base::Result<std::vector<std::string>> HostCertificateManager::ListCACertificates(
    const base::Context& ctx) const {
  return Plain<methods::ListCACertificates, AsValue, methods::Absent::kSuccess>(ctx, *this);
}

base::Error HostCertificateManager::ReplaceCACertificatesAndCRLs(
    const base::Context& ctx, const std::vector<std::string>& caCert,
    const std::vector<std::string>& caCrl) const {
  return Plain<methods::ReplaceCACertificatesAndCRLs, AsNone>(ctx, *this, caCert, caCrl);
}

base::Result<HostCertificateInfo> HostCertificateManager::CertificateInfo(
    const base::Context& ctx) const {
  dal25::mo::HostCertificateManager manager;
  // This read is the required one: its error ends the call before the host is asked for anything.
  if (base::Error err = Properties(ctx, r, {"certificateInfo"}, &manager)) return {{}, err};
  dal25::mo::HostSystem host;
  // A host whose thumbprint cannot be read still has its certificate information.
  std::ignore = Host.Properties(ctx, Host.Reference(), {"summary.config.sslThumbprint"}, &host);
  HostCertificateInfo info;
  // The assignment goes through the base record, so it fills the fields the server reported and
  // leaves the thumbprints that HostCertificateInfo adds at their defaults.
  static_cast<types::HostCertificateManagerCertificateInfo&>(info) =
      std::move(manager.CertificateInfo);
  // Config stays unset when the read above brought nothing, so it must be tested before it is
  // dereferenced.
  if (host.Summary.Config) info.ThumbprintSHA1 = std::move(host.Summary.Config->SslThumbprint);
  return {std::move(info), {}};
}

}  // namespace peldor::torvane::object
