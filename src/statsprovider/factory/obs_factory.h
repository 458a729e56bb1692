// The proxy factory of observability agents ("OBS"): it owns the token source and the websocket
// dialer shared by all its providers, and makes a websocket provider
// (implementation/wssprovider) for an agent given as its discovery record (ByObj, a
// slthelper::Obs) at "ws://host[:port]/observability". ByRsrcId answers "Error: Not
// implemented".
//
// The providers' connections open with the header "X-Compress-Msg: false"; once the agent has
// accepted the upgrade, the first bytes it receives are the line {"token":"<token>"} and CR LF
// (raw bytes, not a websocket message), the token being the source's AccessToken (with the
// holder-of-key SAML source, the assertion's XML). A failed token fetch is logged ("Error
// occured while getting the security context") and fails GetStream with
// "com.tuvora.dwix.std.errors.Unauthenticated". The token is never logged.
//
// Threads: the factory never changes after construction; its operations are safe from any
// thread.
#pragma once

#include <memory>

#include "base/http/websocket/websocket.h"
#include "statsprovider/auth.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::factory {

// The agents' dialer: the environment's proxy, a 45 s handshake, no compression offered.
std::shared_ptr<const base::http::WsDialOptions> DefaultObsDialer();

// Throws base::Panic without a token source. A missing dialer makes every ByObj fail with
// "invalid argument: Received nil dialer".
std::shared_ptr<ProxyFactory> NewObsFactory(
    std::shared_ptr<AuthProvider> authProvider,
    std::shared_ptr<const base::http::WsDialOptions> dialer = DefaultObsDialer());

}  // namespace peldor::statsprovider::factory
