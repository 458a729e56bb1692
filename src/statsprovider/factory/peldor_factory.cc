/*
 * Assembles the shared parts of the peer providers once and then stamps out a provider for each
 * record it is given. NewPeldorFactory gets the token source first, then checks the maker, then
 * builds the HTTP client, and returns the first error it meets. The finished parts become const
 * members, so ByObj needs no lock. A call to ByObj runs from the type check through the URL to a
 * new connector, and nothing in that path changes the factory.
 */
#include "statsprovider/factory/peldor_factory.h"

#include <string>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "pcommon/rsrc_type.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "slthelper/records.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/factory/pooled_http_client.h"
#include "statsprovider/factory/shared_connector.h"
#include "statsprovider/statsproviderutil/errors.h"
#include "util/nil_value.h"
#include "util/recoverable/recoverable.h"

namespace peldor::statsprovider::factory {
namespace {

using implementation::peldorprovider::DataStreamClientMaker;

class peldorFactory final : public ProxyFactory {
 public:
  peldorFactory(std::shared_ptr<base::http::Client> httpClient,
                std::shared_ptr<AuthProvider> authProvider, DataStreamClientMaker makeStreamClient)
      : httpClient_(std::move(httpClient)),
        authProvider_(std::move(authProvider)),
        makeStreamClient_(std::move(makeStreamClient)) {}

  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context&,
                                                 const Attributes& obj) override {
    auto peer = obj.Get<slthelper::PeldorSLTSA>();
    // The pointer is null when the attributes hold another type, so this check has to come before
    // the dereference below.
    if (!peer) {
      Loggers().Logger().Error(
          "Error: Bad parameters: Passed obj should be of type slthelper.PeldorSLTSA");
      return {nullptr, base::Error::New("invalid object")};
    }
    return createStatsProvider(*peer);
  }

  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context&,
                                                    const pcommon::RsrcId&) override {
    return {nullptr, base::Error::New("Error: Not implemented")};
  }

  pcommon::RsrcType RsrcType() const override { return pcommon::RsrcTypePeldor; }

 private:
  base::Result<std::shared_ptr<Interface>> createStatsProvider(const slthelper::PeldorSLTSA& peer) {
    auto [url, err] = pnet::ConstructHostEndpointUrl("https", peer.DNSName, peer.Port, "stats");
    if (err) {
      Loggers().Logger().Error(err.Text());
      // The plain error is wrapped so that callers can recognise the InvalidURL code, with the
      // original text kept inside it.
      return {nullptr, statsproviderutil::ConstructSystemicError(InvalidURL, err.Text(), "")};
    }
    Loggers().Logger().Debug("Peldor stats provider", plogger::String("URL", url));
    // The connector is new for each call because it carries this peer's URL, while the client
    // below it is the same for all of them. Providers made here therefore compete for the same two
    // connections when they point to the same peer.
    return implementation::peldorprovider::NewPeldorProvider(
        ConnectorOver(url, httpClient_), authProvider_, makeStreamClient_, true);
  }

  const std::shared_ptr<base::http::Client> httpClient_;
  const std::shared_ptr<AuthProvider> authProvider_;
  const DataStreamClientMaker makeStreamClient_;
};

}  // namespace

base::Result<std::shared_ptr<base::http::Client>> newPeldorHTTPClient(
    const base::Context& ctx, slthelper::SLTSAHelper& sltsaHelper) {
  auto [roots, err] = sltsaHelper.GetSltsaTrustedRootCAs(ctx);
  // This return matters for trust: an empty list passed on to the builder would select the
  // system's roots instead of the appliance's.
  if (err) return {nullptr, err};
  // With two connections allowed and one kept idle, the second to finish is closed rather than
  // pooled. The settings can be a local because the builder copies the values out before it
  // returns.
  const httpClientConfig settings{
      .maxIdleConns = maxIdlePeldorConns,
      .maxIdleConnsPerHost = maxIdlePeldorConnsPerHost,
      .maxConnsPerHost = maxPeldorConnsPerHost,
      .idleConnTimeout = idlePeldorConnectionTimeout,
      .timeout = peldorClientTimeout,
  };
  return newCustomNetworkLayerPooledHTTPClient(&settings, roots);
}

base::Result<std::shared_ptr<ProxyFactory>> NewPeldorFactory(
    const base::Context& ctx, std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
    DataStreamClientMaker makeStreamClient) {
  // The helper is passed as a copy, since it is used again for the root certificates. A null
  // helper ends here with an error, which is what allows the dereference further down.
  auto [authProvider, authErr] = spauth::NewSamlBearerAuthProvider(sltsaHelper);
  if (authErr) {
    Loggers().Logger().Error("Could not get auth provider for peldor factory",
                             plogger::Err(authErr));
    return {nullptr, authErr};
  }
  // Checked before the client is built, so a missing maker is reported without first fetching
  // certificates from the appliance.
  if (util::IsNilValue(makeStreamClient)) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  auto [httpClient, clientErr] = newPeldorHTTPClient(ctx, *sltsaHelper);
  if (clientErr) {
    Loggers().Logger().Error("Could not create connection pool for peldor factory",
                             plogger::Err(clientErr));
    return {nullptr, clientErr};
  }
  return {std::make_shared<peldorFactory>(std::move(httpClient), std::move(authProvider),
                                          std::move(makeStreamClient)),
          {}};
}

}  // namespace peldor::statsprovider::factory
