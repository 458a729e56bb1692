// The client of the management server's security token service, which issues SAML 2.0 assertions
// by WS-Trust 1.3 over SOAP: Issue asks for a new token, Renew for a fresh copy of one. Both
// return a Signer holding the assertion exactly as the service sent it, its lifetime and the
// certificate the token is bound to.
//
// A Client holds only its SOAP client (shared trust, thumbprints and cookies with the management
// web client it came from), so Issue and Renew may run from several threads at once. The
// assertion text is never logged.
#pragma once

#include <memory>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/sts/internal/wstrust.h"
#include "torvane/sts/signer.h"
#include "torvane/sts/token_request.h"

namespace peldor::torvane::sts {

// The token service's path on the management server when the lookup service names none.
inline constexpr std::string_view DefaultPath = "/sts/STSService";

class Client final : public dal25::soap::RoundTripper {
 public:
  std::shared_ptr<dal25::soap::Client> SoapClient;
  // The time of requests; the system clock when null.
  base::Clock* clock = nullptr;

  base::Error RoundTrip(const base::Context& ctx, dal25::soap::HasFault& req,
                        dal25::soap::HasFault& res) override;

  // A new token. The signer comes back with an error only when the answer's lifetime is not in
  // the service's time form.
  base::Result<std::shared_ptr<Signer>> Issue(const base::Context& ctx,
                                              const TokenRequest& req) const;
  // A fresh copy of req.Token, as Issue.
  base::Result<std::shared_ptr<Signer>> Renew(const base::Context& ctx,
                                              const TokenRequest& req) const;

  // The WS-Trust request of `kind` ("Issue" or "Renew") for `req`; stores its key id in `s`.
  base::Result<internal::RequestSecurityToken> newRequest(const TokenRequest& req,
                                                          std::string_view kind, Signer& s) const;

 private:
  base::Result<std::shared_ptr<Signer>> send(const base::Context& ctx,
                                             internal::RequestSecurityToken request,
                                             std::shared_ptr<Signer> signer, bool renew) const;
};

// A client of the token service registered with the lookup service of the server `c` talks to,
// else of DefaultPath on that server. Fails only when the registered address does not parse.
base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                const std::shared_ptr<dal25::Client>& c);

}  // namespace peldor::torvane::sts
