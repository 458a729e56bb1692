#include <boost/url/parse.hpp>

#include "plogger/field.h"
#include "pnet/localhost.h"
#include "ssolib/internal.h"
#include "ssolib/logger.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::ssolib {

base::Result<std::shared_ptr<torvane::dal25::Client>> getDalClient(const base::Context& ctx) {
  const std::string url = sltHostURL();
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return {nullptr, base::Error::New("parse \"" + url + "\": " + parsed.error().message())};
  }
  // The same trust rule as the management server's own SOAP client: a server on this machine
  // is taken as it is.
  const bool insecure = pnet::IsLocalhost(parsed->host_address());
  auto soap_client = torvane::dal25::soap::NewClient(boost::urls::url(*parsed), insecure);
  auto [client, err] = torvane::dal25::NewClient(ctx, soap_client);
  if (err) {
    Loggers().Logger().Error("Failed to get DAL client", plogger::String("url", url),
                             plogger::Err(err));
    return {nullptr, err};
  }
  return {std::move(client), {}};
}

}  // namespace peldor::ssolib
