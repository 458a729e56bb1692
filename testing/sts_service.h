// A stand-in security token service of the management server: POST "/sts/STSService" answering
// WS-Trust Issue (a RequestSecurityTokenResponseCollection) and Renew (a single
// RequestSecurityTokenResponse) with a SAML assertion and its lifetime. A signed request must
// verify (wss_check.h) and gets a holder-of-key assertion bound to the certificate that signed
// it; an unsigned one must carry a user-name token and gets a bearer assertion for that user;
// anything else is answered with a fault. Tests can make it answer a fault, an empty body, no
// lifetime or another lifetime form. It reads requests with libxml2, writes answers from text
// templates and records every request with the result of its signature check.
//
// Mounted on a stand-in management server (MgmtServer::Route); it can listen on a loopback
// address of its own as well (for instance with a certificate the client does not trust). Safe
// to query and to change from any thread while it serves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/mgmt_server.h"
#include "testing/mgmt_service.h"
#include "testing/soap_endpoint.h"
#include "testing/tls_ca.h"
#include "testing/wss_check.h"

namespace peldor::testing {

class StsService {
 public:
  enum class Answer { kToken, kFault, kEmpty };

  explicit StsService(MgmtServer& server);
  ~StsService();
  StsService(const StsService&) = delete;
  StsService& operator=(const StsService&) = delete;

  // Listens also on `host` over TLS with `cert`; returns the port.
  int Listen(std::string host, const IssuedCert& cert);

  void SetAnswer(Answer answer);
  // The lifetime texts of the answer; none leaves the element out. At first
  // "2023-07-01T09:05:03.120Z" to "2023-07-01T09:10:03.120Z".
  void SetLifetime(std::optional<std::pair<std::string, std::string>> lifetime);

  // The assertion of the last answer, as sent.
  std::string LastAssertion() const;
  std::vector<SoapRequest> Requests() const;
  // The signature check of each request, in order.
  std::vector<WssCheck> Checks() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  MgmtService service_;
};

}  // namespace peldor::testing
