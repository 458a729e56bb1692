/*
 * Resolves a filter to an endpoint's URL through a newly made lookup client and, on the way,
 * records the thumbprint of that endpoint's certificate in the management web client. A failure to
 * reach the service or an empty result gives back the caller's `path`, while trouble with the
 * URL's host or the certificate affects the thumbprint alone.
 */
#include <boost/url/parse.hpp>

#include "base/crypto/base64.h"
#include "base/crypto/x509.h"
#include "base/stdlog/stdlog.h"
#include "torvane/lookup/client.h"

namespace peldor::torvane::lookup {

std::string endpointThumbprint(const types::LookupServiceRegistrationEndpoint& endpoint) {
  if (endpoint.SslTrust.empty()) return "";
  const std::string& entry = endpoint.SslTrust.front();
  auto [der, err] = base::crypto::Base64Decode(base::crypto::StdEncoding, entry);
  if (err) {
    base::stdlog::Printf("base64.Decode(%q): %s", entry, err.Text());
    return "";
  }
  // Parsing serves as a check that the bytes are a certificate; the key is not used, and the hash
  // covers the whole DER form.
  if (auto [key, cert_err] = base::crypto::PublicKeyFromCertificate(der); cert_err) {
    base::stdlog::Printf("x509.ParseCertificate(%q): %s", entry, cert_err.Text());
    return "";
  }
  return dal25::soap::ThumbprintSHA1(der);
}

std::string EndpointURL(const base::Context& ctx, const std::shared_ptr<dal25::Client>& c,
                        std::string path,
                        std::shared_ptr<types::LookupServiceRegistrationFilter> filter) {
  auto [client, err] = NewClient(ctx, c);
  if (err) return path;
  auto [registrations, list_err] = client->List(ctx, std::move(filter));
  if (list_err || registrations.empty() || registrations.front().ServiceEndpoints.empty()) {
    return path;
  }
  const types::LookupServiceRegistrationEndpoint& endpoint =
      registrations.front().ServiceEndpoints.front();
  if (auto u = boost::urls::parse_uri_reference(endpoint.Url)) {
    // Includes the port when the URL has one, as in sso.test:7444; a relative URL gives an empty
    // host and stores nothing.
    std::string host(u->encoded_host_and_port());
    if (!host.empty() && c->SoapClient->Thumbprint(host).empty()) {
      c->SoapClient->SetThumbprint(host, endpointThumbprint(endpoint));
    }
  }
  return endpoint.Url;
}

}  // namespace peldor::torvane::lookup
