// Which proxy an outgoing request goes through when the environment decides, by the rule of
// Go's net/http: HTTPS_PROXY for https and wss, HTTP_PROXY for http and ws
// (upper-case names before lower-case ones), NO_PROXY honoured, and never a proxy for
// "localhost" or a loopback address. We read the variables ourselves; libcurl is never let to.
//
// A plain value; safe to share once built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace peldor::base::http {

struct ProxyEnvironment {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;
  // Set when REQUEST_METHOD is: a CGI program never trusts HTTP_PROXY, which a request's
  // "Proxy:" header could have set.
  bool cgi = false;

  // Reads the variables through `getenv` (the process environment by default).
  static ProxyEnvironment Read(const std::function<std::string(const char*)>& getenv = nullptr);

  // The proxy URL (always with a scheme, "http://" when the variable had none) for a request to
  // `url`, or "" to go direct.
  std::string ProxyFor(std::string_view url) const;
  // NO_PROXY with the loopback names added, in libcurl's CURLOPT_NOPROXY form, so a redirect
  // that leaves for an excluded host goes direct too.
  std::string CurlNoProxy() const;
};

}  // namespace peldor::base::http
