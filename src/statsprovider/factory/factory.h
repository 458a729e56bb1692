// The proxy factories of the provider pool, one per provider kind: the QBX host factory, the
// peer-instance factory, the NAXT, observability and DURV factories. Until the provider clients
// land these are inert stand-ins that create no proxy.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/slthelper.h"
#include "statsprovider/bridge_id_converter.h"

namespace peldor::statsprovider::factory {

class ProxyFactory {
 public:
  virtual ~ProxyFactory() = default;
  // The provider kind the factory makes proxies for.
  virtual std::string Kind() const = 0;
};

std::shared_ptr<ProxyFactory> NewQbxStatsProviderFactory(
    std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
    std::shared_ptr<BridgeIDConverter> bridgeIdConverter, const std::string& runtimeEnv,
    std::shared_ptr<slthelper::SLTSAHelper> helper);
base::Result<std::shared_ptr<ProxyFactory>> NewPeldorFactory(
    const base::Context& ctx, std::shared_ptr<slthelper::SLTSAHelper> helper);
base::Result<std::shared_ptr<ProxyFactory>> NewNaxtFactory();
// The observability factory dials the agents' websockets without compression.
std::shared_ptr<ProxyFactory> NewObsFactory();
base::Result<std::shared_ptr<ProxyFactory>> NewDurvFactory();

}  // namespace peldor::statsprovider::factory
