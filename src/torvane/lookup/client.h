// The client of the management server's lookup service, which registers the server's other
// services (the security token service, the single-sign-on administration service, ...):
// finding the lookup service, reading its service content, listing registrations by a filter,
// the site id, and EndpointURL, which turns a filter into the address of a registered endpoint
// and trusts that endpoint's certificate for later calls.
//
// A Client is made afresh for each use and shares its TLS trust, thumbprints, cookies and user
// agent with the management web client it came from; once made it is only read, so calls may
// run from several threads at once. EndpointURL's one lasting effect is a thumbprint stored in
// the management web client, which guards its own table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/lookup/types/types.h"

namespace peldor::torvane::lookup {

// The lookup service's root object.
inline const types::ManagedObjectReference ServiceInstance{"LookupServiceInstance",
                                                           "ServiceInstance"};

// The lookup service's path on the management server.
inline constexpr std::string_view Path = "/lookupservice/sdk";
// The option of the management server that names the lookup service's scheme and host.
inline constexpr std::string_view STSURIOption = "config.harnel.sso.sts.uri";

class Client final : public dal25::soap::RoundTripper {
 public:
  // The web client of the lookup endpoint; SOAP action "urn:lookup/2.0".
  std::shared_ptr<dal25::soap::Client> SoapClient;
  types::LookupServiceContent ServiceContent;

  base::Error RoundTrip(const base::Context& ctx, dal25::soap::HasFault& req,
                        dal25::soap::HasFault& res) override;

  // The registrations that match `filter` (all of them for none).
  base::Result<std::vector<types::LookupServiceRegistrationInfo>> List(
      const base::Context& ctx,
      std::shared_ptr<types::LookupServiceRegistrationFilter> filter) const;
  base::Result<std::string> SiteID(const base::Context& ctx) const;
};

// A client of the lookup service of the server `c` talks to: at Path on the scheme and host of
// the server's option STSURIOption when it holds exactly one text that parses as a URL, else on
// the server's own. Reads the service content; its failure is returned unchanged.
base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                const std::shared_ptr<dal25::Client>& c);

// The URL of the first endpoint of the first registration that matches `filter`, else `path`;
// never fails. Stores the thumbprint of that endpoint's first trusted certificate for its host
// in c's web client when the web client holds none for it.
std::string EndpointURL(const base::Context& ctx, const std::shared_ptr<dal25::Client>& c,
                        std::string path,
                        std::shared_ptr<types::LookupServiceRegistrationFilter> filter);

// The SHA-1 thumbprint of the endpoint's first trusted certificate; empty (and logged) when
// there is none or it does not decode.
std::string endpointThumbprint(const types::LookupServiceRegistrationEndpoint& endpoint);

}  // namespace peldor::torvane::lookup
