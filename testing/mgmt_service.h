// A service of the stand-in management server at a path of its own (MgmtServer::Route), which can
// also listen on a loopback address of its own, so a test can place it on another host or behind
// a certificate of another authority. The responder is shared by both and must be safe to call
// from any thread.
#pragma once

#include <memory>
#include <string>

#include "testing/mgmt_server.h"
#include "testing/soap_endpoint.h"
#include "testing/tls_ca.h"

namespace peldor::testing {

class MgmtService {
 public:
  MgmtService(MgmtServer& server, std::string path, SoapResponder responder);

  // Listens also on `host` over TLS with `cert` (whose files must outlive the listener); returns
  // the port.
  int Listen(std::string host, const IssuedCert& cert);

 private:
  SoapResponder responder_;
  std::unique_ptr<SoapEndpoint> own_;
};

}  // namespace peldor::testing
