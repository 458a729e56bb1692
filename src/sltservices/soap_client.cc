/*
 * Turns a bare host and port into a URL object, then lets the host alone decide whether
 * certificates are checked.
 */
#include "sltservices/soap_client.h"

#include <boost/url/url.hpp>
#include <string>

#include "pnet/localhost.h"

namespace peldor::sltservices {

std::shared_ptr<torvane::dal25::soap::Client> CreateSoapClient(std::string_view host, int port) {
  boost::urls::url u;
  u.set_scheme("https");
  // Only an IPv6 literal holds a colon: "::1" becomes "[::1]", which keeps the port separable.
  if (host.find(':') != std::string_view::npos) {
    u.set_host("[" + std::string(host) + "]");
  } else {
    u.set_host(host);
  }
  u.set_port(std::to_string(port));
  return torvane::dal25::soap::NewClient(std::move(u), pnet::IsLocalhost(host));
}

}  // namespace peldor::sltservices
