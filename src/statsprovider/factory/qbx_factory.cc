/*
 * Builds the providers for hosts, either from a host record or from an id that it first looks up
 * in the inventory. NewQbxStatsProviderFactory does the one-time work: it checks its arguments,
 * chooses the trusted roots, builds the client and the invoker over it, and picks the alias lookup
 * that suits the environment. Both ways in then meet in createStatsProvider, which derives two
 * URLs from the host and passes the shared parts on. Errors in the set-up and arguments of the
 * wrong kind go to the logger's Panic, whereas an unknown host or a bad URL is returned as an
 * error.
 */
#include "statsprovider/factory/qbx_factory.h"

#include <chrono>
#include <utility>

#include "pcommon/rsrc_type.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/factory/pooled_http_client.h"
#include "statsprovider/factory/saml_token.h"
#include "statsprovider/implementation/defaultstatsprovider/defaultstatsprovider.h"
#include "statsprovider/implementation/invoker/invoker.h"
#include "statsprovider/statsproviderutil/errors.h"
#include "util/nil_value.h"

namespace peldor::statsprovider::factory {
namespace {

namespace dsp = implementation::defaultstatsprovider;

constexpr const char* kHostScheme = "moid";

class qbxStatsProviderFactory final : public ProxyFactory {
 public:
  // Collects what the providers share, so that the set-up can fill it step by step and then move
  // it whole into a const member.
  struct Parts {
    std::shared_ptr<base::http::Client> httpClient;
    std::shared_ptr<implementation::invoker::Invoker> httpDwixInvoker;
    std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
    std::shared_ptr<SecurityCtxProvider> secCtxProvider;
    std::shared_ptr<BridgeIDConverter> converter;
    bool appendProIDExecResult = true;
    // The initializer runs once for each Parts object, so telemetry is registered when the factory
    // is set up and not again for each provider.
    dsp::Telemetry dspTele = dsp::RegisterTelemetry();
    dsp::FetchIssuerAliasAndDomainFunc fetchIssuerAliasAndDomainFunc;
  };

  explicit qbxStatsProviderFactory(Parts parts) : p_(std::move(parts)) {}

  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context&,
                                                 const Attributes& obj) override {
    auto host = obj.Get<slthelper::Host>();
    // The dereference after this block relies on Panic not returning.
    if (!host) {
      Loggers().Logger().Panic(
          "Error: Bad parameters: Passed obj should be of type slthelper.Host");
    }
    return createStatsProvider(*host);
  }

  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context& ctx,
                                                    const pcommon::RsrcId& id) override {
    if (id.RsrcType != pcommon::RsrcTypeHost) {
      Loggers().Logger().Panic("Error: Bad parameters: Resource type should be HOST");
    }
    // The inventory's own failure is not passed on: to the pool the host is simply not there.
    auto [host, err] = p_.inventory->GetHostByID(ctx, id.IdValue);
    // A lookup that succeeds without a host is treated like a failed one, so the pool sees the
    // same HostNotFound code for both.
    if (err || !host) {
      base::Error notFound = statsproviderutil::ConstructSystemicError(
          HostNotFound, "Failed to find host in inventory: " + id.IdValue, "");
      Loggers().Logger().Error(notFound.Text());
      return {nullptr, notFound};
    }
    return createStatsProvider(*host);
  }

  pcommon::RsrcType RsrcType() const override { return pcommon::RsrcTypeHost; }

 private:
  base::Result<std::shared_ptr<Interface>> createStatsProvider(const slthelper::Host& host) {
    const plogger::Plogger logger = Loggers().Logger();
    // Both URLs are built before the provider, so a host never gets a provider with only one
    // usable endpoint. They differ only in the last part, "stats" or "api".
    auto [statsURL, statsErr] =
        pnet::ConstructHostEndpointUrl("https", host.DNSName, host.Port, "stats");
    if (statsErr) {
      logger.Error(statsErr.Text());
      return {nullptr, statsproviderutil::ConstructSystemicError(InvalidURL, statsErr.Text(), "")};
    }
    logger.Debug("Qbxi stats provider", plogger::String("HostID", host.IdValue),
                 plogger::String("URL", statsURL));
    auto [apiURL, apiErr] = pnet::ConstructHostEndpointUrl("https", host.DNSName, host.Port, "api");
    if (apiErr) {
      logger.Error("Failed constructing qbx api endpoint", plogger::Err(apiErr));
      return {nullptr, statsproviderutil::ConstructSystemicError(InvalidURL, apiErr.Text(), "")};
    }
    logger.Debug("Qbxi provider", plogger::String("HostID", host.IdValue),
                 plogger::String("URL", apiURL));
    return {dsp::NewDefaultStatsProvider({
                .endpointURI = std::move(statsURL),
                .apiEndpointURI = std::move(apiURL),
                .rsrcID = {pcommon::RsrcTypeHost, host.IdValue, kHostScheme},
                .qbxiName = host.DNSName,
                .invoker = p_.httpDwixInvoker,
                .secCtxProvider = p_.secCtxProvider,
                .converter = p_.converter,
                .appendProIDExecResult = p_.appendProIDExecResult,
                .tele = p_.dspTele,
                .fetchIssuerAliasAndDomainFunc = p_.fetchIssuerAliasAndDomainFunc,
            }),
            {}};
  }

  const Parts p_;
};

}  // namespace

std::shared_ptr<ProxyFactory> NewQbxStatsProviderFactory(
    std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
    std::shared_ptr<BridgeIDConverter> converter, const std::string& runtimeEnv,
    std::shared_ptr<slthelper::SLTSAHelper> helper, const QbxFactorySettings& settings) {
  const plogger::Plogger logger = Loggers().Logger();
  // The arguments are checked before anything is built or moved from. The helper is checked
  // separately because it is required only on the agent platform and may be null elsewhere.
  if (util::IsAnyNilValue(inventory, converter)) logger.Panic("Error: Bad parameters");
  const bool agentPlatform = pcommon::IsEnvOAP(runtimeEnv);
  if (agentPlatform && !helper) {
    logger.Panic("sltsaHelper is unexpectedly nil. hostProxyFactory cannot initialize without it");
  }

  qbxStatsProviderFactory::Parts parts;

  // These roots are used as they are outside the agent platform; on it the appliance's list
  // replaces them and isn't merged with them.
  std::vector<std::string> roots = settings.trustedRootCAs;
  if (agentPlatform) {
    // Bounds the fetch, so an appliance that doesn't answer can hold up start-up for at most about
    // a minute. The context is cancelled right after the call, as nothing else uses it.
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
    auto [applianceRoots, err] = helper->GetSltsaTrustedRootCAs(ctx);
    cancel();
    if (err) logger.Panic("Could not get the sltsa trusted root CAs", plogger::Err(err));
    roots = std::move(applianceRoots);
  }

  auto [client, clientErr] = newQbxHTTPClient(roots, settings.openFileLimit);
  if (clientErr) {
    logger.Panic("Could not create connection pool for QBXi hosts", plogger::Err(clientErr));
  }
  // A copy is kept here before the next line moves the pointer away; swapping the two would leave
  // this part null. Both then refer to the same client and its pool.
  parts.httpClient = client;
  parts.httpDwixInvoker = implementation::invoker::NewHttpDwixInvoker(std::move(client), true);
  // The inventory is copied here because it is moved into the parts further down, and it must not
  // be moved before this call.
  parts.secCtxProvider = spauth::NewSecurityCtxProvider(inventory);
  if (agentPlatform) {
    // The function holds its own share of the helper, so the raw pointer passed below stays valid
    // for as long as a provider keeps a copy of the function.
    parts.fetchIssuerAliasAndDomainFunc = [helper](const base::Context& ctx,
                                                   std::string_view roleName) {
      return getIssuerAliasAndDomain(ctx, helper.get(), roleName);
    };
  } else {
    parts.fetchIssuerAliasAndDomainFunc =
        [](const base::Context&, std::string_view) -> base::Result<dsp::IssuerAliasAndDomain> {
      // Elsewhere the lookup is a real function that answers with an error, so a provider that
      // calls it gets a result instead of hitting an empty std::function.
      return {{}, base::Error::New("Application only supports this call in OAP Environment")};
    };
  }
  parts.inventory = std::move(inventory);
  parts.converter = std::move(converter);
  // Set from the environment in both cases, so the default of true in Parts survives only outside
  // the agent platform.
  parts.appendProIDExecResult = !agentPlatform;
  return std::make_shared<qbxStatsProviderFactory>(std::move(parts));
}

}  // namespace peldor::statsprovider::factory
