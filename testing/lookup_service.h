// A stand-in lookup service of the management server: POST "/lookupservice/sdk" answering
// RetrieveServiceContent, List (the registrations a test sets, selected by the filter's service
// type) and GetSiteId in "urn:lookup". It reads requests with libxml2, writes replies from text
// templates and records every request.
//
// It is mounted on a stand-in management server (MgmtServer::Route) and can listen on a loopback
// address of its own as well, so a test can place it on another host. Safe to query and to
// change from any thread while it serves; its state outlives a server that still holds its route.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_server.h"
#include "testing/mgmt_service.h"
#include "testing/soap_endpoint.h"
#include "testing/tls_ca.h"

namespace peldor::testing {

struct LookupEndpoint {
  std::string url{};
  // Certificates as the service sends them (standard base64 of the DER form, or anything else).
  std::vector<std::string> ssl_trust{};
  std::string protocol = "wsTrust";
  std::string type = "com.tuvora.kivra.cs.identity.sso";
};

struct LookupRegistration {
  std::string product = "com.tuvora.kivra";
  std::string type = "cs.identity";
  std::vector<LookupEndpoint> endpoints{};
};

class LookupService {
 public:
  // Mounted at "/lookupservice/sdk" of `server`.
  explicit LookupService(MgmtServer& server);
  ~LookupService();
  LookupService(const LookupService&) = delete;
  LookupService& operator=(const LookupService&) = delete;

  // Listens also on `host` (a loopback address) over TLS with `cert`; returns the port.
  int Listen(std::string host, const IssuedCert& cert);

  void SetRegistrations(std::vector<LookupRegistration> registrations);
  // Whether the service content names the service registration object (true at first).
  void SetServiceRegistration(bool present);
  void SetSiteId(std::string site_id);
  // While set, every request is answered with status 503.
  void SetDown(bool down);

  // Every request received, on any listener, in order.
  std::vector<SoapRequest> Requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  MgmtService service_;
};

}  // namespace peldor::testing
