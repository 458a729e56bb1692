/*
 * Finds the lookup service's address, opens a web client for it and reads its service content,
 * then serves calls with that content. NewClient gets the address from LookupAddress, which asks
 * the management server for its option and falls back to a path-only address when that yields
 * nothing usable. List and SiteID send their requests to the registration object held in
 * ServiceContent, so they depend on NewClient having received one.
 */
#include "torvane/lookup/client.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/reflect/type_of.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/lookup/methods/methods.h"

namespace peldor::torvane::lookup {
namespace {

// The address of the lookup service: Path, on the scheme and host the server's option names.
std::string LookupAddress(const base::Context& ctx, dal25::Client& c) {
  // The path alone leaves scheme and host to the management web client. An option with scheme
  // https, host sso.test, port 7444 and path /x gives that scheme, host and port with
  // /lookupservice/sdk; the option's own path is dropped.
  boost::urls::url address;
  address.set_path(Path);
  if (!c.ServiceContent.Setting) return std::string(address.buffer());
  auto [res, err] =
      dal25::methods::QueryOptions(ctx, c, {*c.ServiceContent.Setting, std::string(STSURIOption)});
  // A failed query is not reported to the caller, and two matches count the same as none.
  if (err || res == nullptr || res->Returnval.size() != 1) return std::string(address.buffer());
  const auto* option = dal25::types::PartOf<dal25::types::OptionValue>(res->Returnval.front());
  // The type must be checked before the value is cast below, since the cast itself checks nothing.
  if (option == nullptr || option->Value.type() != base::reflect::TypeOf<std::string>()) {
    return std::string(address.buffer());
  }
  auto parsed =
      boost::urls::parse_uri_reference(*static_cast<const std::string*>(option->Value.value()));
  if (!parsed) return std::string(address.buffer());
  if (parsed->has_scheme()) address.set_scheme(parsed->scheme());
  if (parsed->has_authority()) {
    address.set_encoded_host(parsed->encoded_host());
    if (parsed->has_port()) address.set_port(parsed->port());
  }
  return std::string(address.buffer());
}

base::Error NoRegistrationService() {
  return base::Error::New("lookup: the service content names no service registration");
}

}  // namespace

base::Error Client::RoundTrip(const base::Context& ctx, dal25::soap::HasFault& req,
                              dal25::soap::HasFault& res) {
  return SoapClient->RoundTrip(ctx, req, res);
}

base::Result<std::vector<types::LookupServiceRegistrationInfo>> Client::List(
    const base::Context& ctx,
    std::shared_ptr<types::LookupServiceRegistrationFilter> filter) const {
  // Tested first because the pointer is dereferenced for the request; without it nothing is sent.
  if (!ServiceContent.ServiceRegistration) return {{}, NoRegistrationService()};
  types::List req{*ServiceContent.ServiceRegistration, std::move(filter)};
  auto [res, err] = methods::List(ctx, *SoapClient, req);
  if (err) return {{}, err};
  // An absent response reads as no registrations, without an error.
  if (res == nullptr) return {{}, {}};
  return {std::move(res->Returnval), {}};
}

base::Result<std::string> Client::SiteID(const base::Context& ctx) const {
  if (!ServiceContent.ServiceRegistration) return {{}, NoRegistrationService()};
  auto [res, err] = methods::GetSiteId(ctx, *SoapClient, {*ServiceContent.ServiceRegistration});
  if (err) return {{}, err};
  if (res == nullptr) return {{}, {}};
  return {std::move(res->Returnval), {}};
}

base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                const std::shared_ptr<dal25::Client>& c) {
  if (c == nullptr || c->SoapClient == nullptr) {
    return {nullptr, base::Error::New("lookup: the management client has no web client")};
  }
  auto [soap_client, err] = c->SoapClient->NewServiceClient(LookupAddress(ctx, *c), "lookup");
  if (err) return {nullptr, err};
  // Set before the first request, because the version is part of the SOAP action sent with it.
  soap_client->Version = "2.0";
  auto [res, content_err] = methods::RetrieveServiceContent(ctx, *soap_client, {ServiceInstance});
  if (content_err) return {nullptr, content_err};
  auto client = std::make_shared<Client>();
  client->SoapClient = std::move(soap_client);
  // Without a response the content stays default, so later List and SiteID calls return the
  // NoRegistrationService error.
  if (res != nullptr) client->ServiceContent = std::move(res->Returnval);
  return {std::move(client), {}};
}

}  // namespace peldor::torvane::lookup
