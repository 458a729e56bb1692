// The token-exchange and key-set services of the stand-in management server (mgmt_server.h):
//
// POST "/rest/saltrim/tokenservice/token-exchange" needs a session of the REST services
// (mgmt_rest.h; 401 without one). It records the "spec" members of the body in their order and
// answers {"value":{"access_token":"<JWT>"}}: the token set with SetAccessToken, or else one it
// signs (RS256) with its current key for the user of SetUser ("peldor-user", no groups, at
// first), valid for an hour from now (the real time). SetExchangeReply answers with any status and
// body.
//
// GET "/openidconnect/jwks/<domain>" needs no session. For the system domain ("saltrim.local"
// at first) it answers {"keys":[{"kty":"RSA","x5c":["<base64 DER>"]}]} with its current
// certificate, an RSA certificate valid from yesterday for a year until Rotate makes another (of
// any validity or key kind); other domains get 404. SetJwksReply answers with any status and body.
//
// Every request to either path is recorded. Safe to query and to change from any thread while
// it serves.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/mgmt_rest.h"
#include "testing/soap_endpoint.h"
#include "testing/tls_ca.h"

namespace peldor::testing {

struct TokenExchangeRequest {
  SoapRequest request;
  // The members of "spec" as received, in order: key and text (a non-text value as its JSON).
  std::vector<std::pair<std::string, std::string>> spec;
};

class MgmtOidc {
 public:
  explicit MgmtOidc(const MgmtRest& rest);
  ~MgmtOidc();
  MgmtOidc(const MgmtOidc&) = delete;
  MgmtOidc& operator=(const MgmtOidc&) = delete;

  // An answer for a request to one of the two services, or none for other paths.
  std::optional<SoapReply> Serve(const SoapRequest& req);

  // The claims "sub" and "group_names" of the tokens it signs itself.
  void SetUser(std::string sub, std::vector<std::string> groups);
  // Later exchanges answer with `jwt`; none goes back to tokens it signs.
  void SetAccessToken(std::optional<std::string> jwt);
  // Later exchanges (with a session) answer `reply`; none goes back to tokens.
  void SetExchangeReply(std::optional<SoapReply> reply);
  std::vector<TokenExchangeRequest> Exchanges() const;

  // The domain whose key set it serves.
  void SetDomain(std::string domain);
  // A new key and certificate from its authority; later key-set answers carry it. Gives it.
  IssuedCert Rotate(LeafOptions options);
  IssuedCert Rotate();
  // The current certificate with its private key.
  IssuedCert Current() const;
  // A token over `claims_json` signed with `alg` by the current key (jwt_mint.h).
  std::string Mint(std::string_view alg, std::string_view claims_json) const;
  // Later key-set requests answer `reply`; none goes back to the certificate.
  void SetJwksReply(std::optional<SoapReply> reply);
  std::vector<SoapRequest> JwksRequests() const;

 private:
  SoapReply Exchange(const SoapRequest& req);
  SoapReply Jwks(const SoapRequest& req);

  const MgmtRest& rest_;
  mutable std::mutex mu_;
  std::unique_ptr<TestCa> ca_;
  IssuedCert current_;
  std::string domain_ = "saltrim.local";
  std::string sub_ = "peldor-user";
  std::vector<std::string> groups_;
  std::optional<std::string> access_token_;
  std::optional<SoapReply> exchange_reply_;
  std::optional<SoapReply> jwks_reply_;
  std::vector<TokenExchangeRequest> exchanges_;
  std::vector<SoapRequest> jwks_requests_;
};

}  // namespace peldor::testing
