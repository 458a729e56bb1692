// The proxy factory of the program's own instance on the management appliance ("PELDOR"), which
// start-up adds to the pool only in the agent environment of an on-premises appliance. Built
// once, it owns what every peer provider shares: the pooled HTTP client that trusts the
// appliance's root certificates, the SAML bearer-token source over the appliance helper (role
// "peldor-admin") and the maker of the data-stream client. It makes a provider
// (implementation/peldorprovider) for a slthelper::PeldorSLTSA record, at
// https://<DNS name>[:<port>]/stats, over one connector that sends through the shared client.
//
// ByObj takes only a slthelper::PeldorSLTSA: anything else is logged ("Error: Bad parameters:
// Passed obj should be of type slthelper.PeldorSLTSA") and answered "invalid object"; a name or
// port that makes no URL gives the systemic error "Invalid URL". ByRsrcId answers "Error: Not
// implemented": a peer provider is made only from its endpoint record.
//
// Threads: the factory never changes after construction; its operations are safe from any thread.
#pragma once

#include <memory>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/sync/context.h"
#include "slthelper/slthelper.h"
#include "statsprovider/implementation/peldorprovider/peldorprovider.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::factory {

// The limits of the peer client: at most two connections to the peer, one idle connection kept
// for at most 900 s, and no overall time-out, as a stream lasts while it is read.
inline constexpr int maxIdlePeldorConns = 1;
inline constexpr int maxIdlePeldorConnsPerHost = 1;
inline constexpr int maxPeldorConnsPerHost = 2;
inline constexpr base::Duration idlePeldorConnectionTimeout = std::chrono::seconds(900);
inline constexpr base::Duration peldorClientTimeout = base::Duration::zero();

// A client with the limits above that trusts the root certificates the appliance helper gives.
// Fails with the helper's error when it has none to give, and with "invalid trusted root CA" for
// an entry that holds no certificate.
base::Result<std::shared_ptr<base::http::Client>> newPeldorHTTPClient(
    const base::Context& ctx, slthelper::SLTSAHelper& sltsaHelper);

// Without a helper fails with "empty sltsa helper", logged "Could not get auth provider for
// peldor factory", before anything else; a client that cannot be built is logged "Could not
// create connection pool for peldor factory" and its error returned. `ctx` bounds only the fetch
// of the root certificates. Throws base::Panic without a maker (start-up passes one over the
// generated data-stream client).
base::Result<std::shared_ptr<ProxyFactory>> NewPeldorFactory(
    const base::Context& ctx, std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
    implementation::peldorprovider::DataStreamClientMaker makeStreamClient);

}  // namespace peldor::statsprovider::factory
