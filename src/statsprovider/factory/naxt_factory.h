// The proxy factory of the NAXT component ("NAXT"): built once at start-up on the appliance, it
// owns what every NAXT provider shares (the pooled HTTP clients of the stream and the pull
// connectors, and the single-sign-on token source) and makes a provider
// (implementation/dwixstatsprovider) for a NAXT endpoint record, at http://<DNS name>:<port>/naxt.
//
// ByObj takes only a slthelper::Naxt: anything else is logged ("Error: Bad parameters: Passed obj
// should be of type slthelper.Naxt") and answered "invalid object"; a name or port that makes no
// URL gives the systemic error "Invalid URL". ByRsrcId answers "Error: Not implemented": a NAXT
// provider is made only from its endpoint record.
//
// NAXT speaks plain HTTP, so the SAML token its providers send travels unencrypted: the
// component's protocol says so. It is never logged.
//
// Threads: the factory never changes after construction; its operations are safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::factory {

// The limits of the two clients: at most five connections per NAXT host, one idle connection
// kept for at most 900 s; pull requests end after 60 s, streams never do.
inline constexpr int maxNaxtIdleConns = 1;
inline constexpr int maxNaxtIdleConnsPerHost = 1;
inline constexpr int maxNaxtConnsPerHost = 5;
inline constexpr base::Duration idleNaxtConnectionTimeout = std::chrono::seconds(900);
inline constexpr base::Duration naxtPullClientTimeout = std::chrono::seconds(60);
inline constexpr base::Duration naxtStreamClientTimeout = base::Duration::zero();

// A client with the limits above, trusting `trustedRootCAs` (PEM texts; empty: the system's),
// with the stream time-out when `isStreamClient`, else the pull time-out.
base::Result<std::shared_ptr<base::http::Client>> newNaxtHTTPClient(
    const std::vector<std::string>& trustedRootCAs, bool isStreamClient);

// Makes the stream client, then the pull client ("Could not create connection pool for naxt" is
// logged when one fails, and its error returned), and the token source over `getHOKSigner`
// (start-up passes ssolib::GetHOKSigner), which is called on every token fetch. Throws
// base::Panic without a signer function.
base::Result<std::shared_ptr<ProxyFactory>> NewNaxtFactory(spauth::HOKSignerFunc getHOKSigner);

}  // namespace peldor::statsprovider::factory
