/*
 * Registers one responder at a path of a MgmtServer and, once Listen is called, on a TLS endpoint
 * of its own; another Listen call replaces that endpoint.
 */
#include "testing/mgmt_service.h"

namespace peldor::testing {

MgmtService::MgmtService(MgmtServer& server, std::string path, SoapResponder responder)
    : responder_(std::move(responder)) {
  server.Route(std::move(path), responder_);
}

int MgmtService::Listen(std::string host, const IssuedCert& cert) {
  SoapEndpointOptions options;
  options.tls = &cert;
  options.host = std::move(host);
  own_ = std::make_unique<SoapEndpoint>(options);
  own_->Answer(responder_);
  return own_->Port();
}

}  // namespace peldor::testing
