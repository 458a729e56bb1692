/*
 * Makes Prometheus providers from DURV discovery records. NewDurvFactory obtains one HTTP client
 * and gives it to the factory; ByObj checks the type of the record, and createStatsProvider turns
 * it into a ready request that goes to the provider together with the shared client. Failures are
 * logged here and returned to the caller.
 */
#include "statsprovider/factory/durv_factory.h"

#include <utility>

#include "pcommon/rsrc_type.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "slthelper/records.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/factory/pooled_http_client.h"
#include "statsprovider/not_supported.h"
#include "statsprovider/statsproviderutil/errors.h"

namespace peldor::statsprovider::factory {
namespace {

namespace promp = implementation::prometheusprovider;

class durvFactory final : public ProxyFactory {
 public:
  durvFactory(std::shared_ptr<base::http::Client> httpClient, DurvFactorySettings settings)
      : httpClient_(std::move(httpClient)), settings_(settings) {}

  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context&,
                                                 const Attributes& obj) override {
    // Null for an empty holder as well as for a record of another kind, so both end in "invalid
    // object".
    auto durv = obj.Get<slthelper::Durv>();
    if (!durv) {
      Loggers().Logger().Error(
          "Error: Bad parameters: Passed obj should be of type slthelper.Durv");
      return {nullptr, base::Error::New("invalid object")};
    }
    return createStatsProvider(*durv);
  }

  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context&,
                                                    const pcommon::RsrcId&) override {
    return {nullptr, base::Error::New(kNotImplementedError)};
  }

  pcommon::RsrcType RsrcType() const override { return pcommon::RsrcTypeDurv; }

 private:
  // Sends nothing: it assembles the request from the record, so a wrong port shows up here,
  // whereas an unreachable endpoint shows up when the provider is used.
  base::Result<std::shared_ptr<Interface>> createStatsProvider(const slthelper::Durv& durv) const {
    auto [url, urlErr] =
        pnet::ConstructHostEndpointUrl(durv.Scheme, durv.DNSName, durv.Port, durv.Endpoint);
    if (urlErr) {
      Loggers().Logger().Error(urlErr.Text());
      // InvalidURL becomes the error code, so IsAnySystemicError holds for this failure.
      return {nullptr, statsproviderutil::ConstructSystemicError(InvalidURL, urlErr.Text(), "")};
    }
    promp::Config config;
    config.httpClient = httpClient_;
    config.httpRequest.method = "GET";
    config.httpRequest.url = std::move(url);
    // The token is fixed at this point; a provider keeps the one from its record, and a changed
    // token needs a new provider.
    config.httpRequest.header.Set("Authorization", "Bearer " + durv.BearerToken);
    config.maxResponseBytes = settings_.maxResponseBytes;
    return promp::NewPrometheusProvider(std::move(config));
  }

  const std::shared_ptr<base::http::Client> httpClient_;
  const DurvFactorySettings settings_;
};

}  // namespace

base::Result<std::shared_ptr<base::http::Client>> newDurvHTTPClient(
    const std::vector<std::string>& trustedRootCAs) {
  const httpClientConfig settings{
      .maxIdleConns = maxDurvIdleConns,
      .maxIdleConnsPerHost = maxDurvIdleConnsPerHost,
      .maxConnsPerHost = maxDurvConnsPerHost,
      .idleConnTimeout = idleDurvConnectionTimeout,
      .timeout = durvPullClientTimeout,
  };
  return newCustomNetworkLayerPooledHTTPClient(&settings, trustedRootCAs);
}

// A plain global without a lock: replace it only while no other thread may be in NewDurvFactory.
// Factories already built keep their client.
DurvHTTPClientFunc fnNewDurvHTTPClient = newDurvHTTPClient;

base::Result<std::shared_ptr<ProxyFactory>> NewDurvFactory(const DurvFactorySettings& settings) {
  // The empty list selects the system's roots.
  auto [client, err] = fnNewDurvHTTPClient({});
  if (err) {
    Loggers().Logger().Error("Could not create connection pool for durv", plogger::Err(err));
    return {nullptr, err};
  }
  // The settings are copied into the factory, so the caller's object need not outlive this call.
  return {std::make_shared<durvFactory>(std::move(client), settings), {}};
}

}  // namespace peldor::statsprovider::factory
