// The stats provider of a component that offers the provider queries and stream services over
// dwix JSON-RPC (the NAXT component): CreateQuery creates a query through the queries service,
// GetStream creates the query's stream (or finds it already there) and attaches to it. Every
// other operation answers at once, without a request, with the plain error "Error: Not
// implemented" (IsAvailable: false with it).
//
// Connectors: queries calls travel on the pull connector, stream calls on the stream connector;
// each call runs on an execution context of its connector, so the caller's context serves only
// a token fetch. A provider is made without a security context. A call refused as
// unauthenticated fetches a token from the AuthProvider, installs one dwix security context
// ("schemeId", "samlToken") in both connectors and is sent once more; a failed fetch is logged
// ("Error getting security context") and returned as the systemic error
// "com.tuvora.dwix.std.errors.Unauthenticated" with the fetch's text, and the earlier context
// stays. The token is never logged.
//
// Errors: the services' failures come back as StatsProviderErrors. Standard invalid_argument,
// not_found and already_in_desired_state errors are API errors (their messages and error type);
// unauthenticated, unauthorized, unable_to_allocate_resource and service_unavailable carry the
// systemic codes "com.tuvora.dwix.std.errors.Unauthenticated", "...Unauthorized",
// "...UnableToAllocateResource" and "ServiceNotAvailable"; anything else (other standard errors,
// transport failures, conversion errors) "OtherError", each with the error's text.
//
// Streams: GetStream's handler holds the attach's unbuffered queues, ResultQueue in DataChan and
// ErrorQueue in ErrChan (read back with DataChan.Get<ResultQueue>()), and the attach's
// cancellation in CancelFunc. Errors of the running stream arrive on the error queue as standard
// error records or conversion errors, not as StatsProviderErrors. Both queues close when the
// stream ends; CancelFunc ends it. The stream lives while any of the three is held and is
// cancelled when the last goes. When the attach input does not convert there is no data queue and
// the error queue holds that one error and is closed.
//
// Threads: a provider holds no lock and serves any number of calls at once; the security context
// is replaced as one value, so every request carries either the old or the new one whole.
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "dwixruntime/protocol/client/connector.h"
#include "statsprovider/auth.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::implementation::dwixstatsprovider {

// The element types of a GetStream handler's queues.
using ResultQueue = base::Chan<client_bindings::stats::provider::Result>;
using ErrorQueue = base::Chan<base::Error>;

// Fails with "Invalid arguments" when a connector or the AuthProvider is missing.
base::Result<std::shared_ptr<Interface>> NewDwixStatsProvider(
    std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> pullConnector,
    std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> streamConnector,
    std::shared_ptr<AuthProvider> authProvider, bool isNetworkLayerPooled);

}  // namespace peldor::statsprovider::implementation::dwixstatsprovider
