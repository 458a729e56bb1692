// The proxy factory of QBX hosts ("HOST"): built once at start-up, in every run-time
// environment, it owns what all host providers share (one pooled HTTP client, one invoker, one
// token source, one telemetry record) and makes a host provider
// (implementation/defaultstatsprovider) for a host given as its inventory record (ByObj, a
// slthelper::Host) or as its resource id (ByRsrcId, looked up in the inventory).
//
// Construction stops with a panic-level record (base::Panic) when a required part is missing,
// when the agent platform's trusted roots cannot be had, or when the client cannot be made.
// ByObj with anything but a host record and ByRsrcId with another type than "HOST" do the same.
// A host the inventory does not return gives "Host Not Found"; a name or port that makes no
// URL gives "Invalid URL".
//
// Outside the agent platform the client-profile set-up of a host provider cannot learn the
// issuer alias and the domain: it fails with "Application only supports this call in OAP
// Environment" without contacting anything.
//
// Threads: the factory never changes after construction; its operations are safe from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "slthelper/slthelper.h"
#include "statsprovider/bridge_id_converter.h"
#include "statsprovider/interface.h"
#include "util/open_files.h"

namespace peldor::statsprovider::factory {

struct QbxFactorySettings {
  // The process's open-file soft limit, of which the client keeps 65 % as idle connections.
  std::function<std::uint64_t()> openFileLimit = util::GetOpenFileSoftLimit;
  // Outside the agent platform, the roots the client trusts (PEM texts); empty: the system's.
  // In the agent platform the appliance's trusted roots are used instead.
  std::vector<std::string> trustedRootCAs = {};
};

// `runtimeEnv` "OrlakAgentPlatform" selects the agent platform, where `helper` is required;
// elsewhere it may be absent.
std::shared_ptr<ProxyFactory> NewQbxStatsProviderFactory(
    std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
    std::shared_ptr<BridgeIDConverter> converter, const std::string& runtimeEnv,
    std::shared_ptr<slthelper::SLTSAHelper> helper, const QbxFactorySettings& settings = {});

}  // namespace peldor::statsprovider::factory
