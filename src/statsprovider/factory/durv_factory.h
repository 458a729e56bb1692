// The proxy factory of DURV metrics endpoints ("DURV"): it owns one pooled HTTP client, shared
// by all its providers, and makes a Prometheus provider (implementation/prometheusprovider) for
// an endpoint given as its discovery record (ByObj, a slthelper::Durv). ByRsrcId answers "Error:
// Not implemented". The request a provider sends is built once, from the record's scheme, DNS
// name, port and path (a path is always a path: "?" and "#" in it are escaped, and one without a
// leading "/" gets one, so a path can never move the request, and its token, to another host),
// with "Authorization" "Bearer " and the record's token. The token is never logged.
//
// Threads: the factory never changes after construction; its operations are safe from any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "statsprovider/implementation/prometheusprovider/prometheusprovider.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::factory {

// The DURV client's limits.
inline constexpr int maxDurvIdleConns = 100;
inline constexpr int maxDurvIdleConnsPerHost = 2;
inline constexpr int maxDurvConnsPerHost = 5;
inline constexpr base::Duration idleDurvConnectionTimeout = std::chrono::seconds(900);
// The whole request, the reading of the body included; the collector allows as long.
inline constexpr base::Duration durvPullClientTimeout = std::chrono::seconds(10);

using DurvHTTPClientFunc = std::function<base::Result<std::shared_ptr<base::http::Client>>(
    const std::vector<std::string>& trustedRootCAs)>;

// The DURV client with the limits above, trusting `trustedRootCAs` (PEM texts), or the system's
// roots when the list is empty.
base::Result<std::shared_ptr<base::http::Client>> newDurvHTTPClient(
    const std::vector<std::string>& trustedRootCAs);

// What NewDurvFactory builds its client with: newDurvHTTPClient, replaceable in tests.
extern DurvHTTPClientFunc fnNewDurvHTTPClient;

struct DurvFactorySettings {
  // The most body bytes one answer of an endpoint may bring; a longer one fails the call.
  std::int64_t maxResponseBytes = implementation::prometheusprovider::defaultMaxResponseBytes;
};

// Builds the client through fnNewDurvHTTPClient with no trusted roots of its own (the system's
// apply); its failure is logged ("Could not create connection pool for durv") and returned.
base::Result<std::shared_ptr<ProxyFactory>> NewDurvFactory(
    const DurvFactorySettings& settings = {});

}  // namespace peldor::statsprovider::factory
