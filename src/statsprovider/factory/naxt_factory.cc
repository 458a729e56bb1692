/*
 * Turns a NAXT endpoint record into a stats provider. Construction makes one pooled HTTP client
 * for streams, one for pulls and a token source, and the factory holds all three for its lifetime.
 * Each ByObj call then checks the record's type, builds the endpoint URL from its name and port,
 * and puts a connector bound to that URL over each client, so providers for different endpoints
 * draw on the same two clients.
 */
#include "statsprovider/factory/naxt_factory.h"

#include <utility>

#include "pcommon/rsrc_type.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "slthelper/records.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/factory/pooled_http_client.h"
#include "statsprovider/factory/shared_connector.h"
#include "statsprovider/implementation/dwixstatsprovider/dwixstatsprovider.h"
#include "statsprovider/statsproviderutil/errors.h"

namespace peldor::statsprovider::factory {
namespace {

class naxtFactory final : public ProxyFactory {
 public:
  naxtFactory(std::shared_ptr<base::http::Client> httpStreamClient,
              std::shared_ptr<base::http::Client> httpPullClient,
              std::shared_ptr<AuthProvider> authProvider)
      : httpStreamClient_(std::move(httpStreamClient)),
        httpPullClient_(std::move(httpPullClient)),
        authProvider_(std::move(authProvider)) {}

  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context&,
                                                 const Attributes& obj) override {
    // Null here means the attributes hold another type or nothing at all. The answer is a plain
    // error, unlike the systemic one that a bad URL gives.
    auto naxt = obj.Get<slthelper::Naxt>();
    if (!naxt) {
      Loggers().Logger().Error(
          "Error: Bad parameters: Passed obj should be of type slthelper.Naxt");
      return {nullptr, base::Error::New("invalid object")};
    }
    return createStatsProvider(*naxt);
  }

  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context&,
                                                    const pcommon::RsrcId&) override {
    return {nullptr, base::Error::New("Error: Not implemented")};
  }

  pcommon::RsrcType RsrcType() const override { return pcommon::RsrcTypeNaxt; }

 private:
  base::Result<std::shared_ptr<Interface>> createStatsProvider(const slthelper::Naxt& naxt) {
    auto [url, err] = pnet::ConstructHostEndpointUrl("http", naxt.DNSName, naxt.Port, "naxt");
    if (err) {
      Loggers().Logger().Error(err.Text());
      return {nullptr, statsproviderutil::ConstructSystemicError(InvalidURL, err.Text(), "")};
    }
    Loggers().Logger().Debug("Naxt stats provider", plogger::String("URL", url));
    // The pull connector comes first and the stream connector second, the reverse of the client
    // order in this class's constructor. Both have the same type, so the compiler would not catch
    // a swap.
    return implementation::dwixstatsprovider::NewDwixStatsProvider(
        ConnectorOver(url, httpPullClient_), ConnectorOver(url, httpStreamClient_), authProvider_,
        true);
  }

  const std::shared_ptr<base::http::Client> httpStreamClient_;
  const std::shared_ptr<base::http::Client> httpPullClient_;
  const std::shared_ptr<AuthProvider> authProvider_;
};

}  // namespace

base::Result<std::shared_ptr<base::http::Client>> newNaxtHTTPClient(
    const std::vector<std::string>& trustedRootCAs, bool isStreamClient) {
  // Only the time-out depends on the kind of client. Zero sets no limit, which a stream needs
  // because it stays open far longer than a single pull.
  const httpClientConfig settings{
      .maxIdleConns = maxNaxtIdleConns,
      .maxIdleConnsPerHost = maxNaxtIdleConnsPerHost,
      .maxConnsPerHost = maxNaxtConnsPerHost,
      .idleConnTimeout = idleNaxtConnectionTimeout,
      .timeout = isStreamClient ? naxtStreamClientTimeout : naxtPullClientTimeout,
  };
  return newCustomNetworkLayerPooledHTTPClient(&settings, trustedRootCAs);
}

base::Result<std::shared_ptr<ProxyFactory>> NewNaxtFactory(spauth::HOKSignerFunc getHOKSigner) {
  auto [streamClient, streamErr] = newNaxtHTTPClient({}, true);
  if (streamErr) {
    Loggers().Logger().Error("Could not create connection pool for naxt", plogger::Err(streamErr));
    return {nullptr, streamErr};
  }
  auto [pullClient, pullErr] = newNaxtHTTPClient({}, false);
  if (pullErr) {
    Loggers().Logger().Error("Could not create connection pool for naxt", plogger::Err(pullErr));
    return {nullptr, pullErr};
  }
  // A null signer surfaces here, as an exception instead of a returned error, and only after both
  // clients have been made.
  return {std::make_shared<naxtFactory>(std::move(streamClient), std::move(pullClient),
                                        spauth::NewSltSsoSamlAuthProvider(std::move(getHOKSigner))),
          {}};
}

}  // namespace peldor::statsprovider::factory
