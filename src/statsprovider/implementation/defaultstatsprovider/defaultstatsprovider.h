// The stats provider of one QBX host: every operation is a dwix JSON-RPC call to the host's
// "stats" endpoint through the shared invoker, carrying a host token of the role "peldor-admin".
//
// Tokens: a provider is made without one and fetches it before its first call. A call the host
// answers with an expired or unknown token ("com.tuvora.qbx.authentication.token_context" or
// "com.tuvora.dwix.std.errors.Unauthenticated") renews the token and is sent once more; a call
// refused to the service's identity ("UNAUTHORIZED") first registers the service's client profile
// on the host's "api" endpoint with a "trusted-admin" token, then renews the token and is sent
// once more. At most one retry follows a first attempt; the retry's result is returned as it is.
// A failed fetch keeps the old token and fails the call with "Unauthenticated" and the fetch's
// text. No token is ever logged or put into an error text.
//
// The client profile registered names the group "PeldorGroup", the entitlement "OBSERVABILITY"
// and the issuer alias and domain that FetchIssuerAliasAndDomainFunc gives; the spec is built
// once per process, under one process-wide lock, after the first successful fetch.
//
// Not implemented (answered at once, nothing sent): GetStream and UpdateQuery, "Error: Not
// implemented".
//
// Threads: a provider serves any number of calls at once (its invoker's network layer is
// pooled). The current token is replaced as one value and read once per call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "introspect/telemetry.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/auth.h"
#include "statsprovider/bridge_id_converter.h"
#include "statsprovider/implementation/invoker/invoker.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::implementation::defaultstatsprovider {

// The counters shared by every host provider of the process.
class Telemetry {
 public:
  explicit Telemetry(std::shared_ptr<introspect::Counter> authnExpiredCount)
      : authnExpiredCount_(std::move(authnExpiredCount)) {}
  // One more token the host no longer accepted.
  void AuthnExpiredCountInc() const { authnExpiredCount_->Inc(1); }

 private:
  std::shared_ptr<introspect::Counter> authnExpiredCount_;
};

// Gets or creates "statsprovider.default.authn-expired-count".
Telemetry RegisterTelemetry();

struct IssuerAliasAndDomain {
  std::string issuerAlias;
  std::string domain;
};

// Gives the issuer alias and the domain of the management server's identity for `roleName`;
// `ctx` bounds the fetch.
using FetchIssuerAliasAndDomainFunc = std::function<base::Result<IssuerAliasAndDomain>(
    const base::Context& ctx, std::string_view roleName)>;

struct Config {
  // The host's stats and general API endpoints ("https://name:port/stats", ".../api").
  std::string endpointURI;
  std::string apiEndpointURI;
  // {"HOST", the host's managed-object id, "moid"}.
  pcommon::RsrcId rsrcID;
  // The host's DNS name, handed to the token source.
  std::string qbxiName;
  std::shared_ptr<invoker::Invoker> invoker;
  std::shared_ptr<SecurityCtxProvider> secCtxProvider;
  std::shared_ptr<BridgeIDConverter> converter;
  // Whether every execute snapshot gets the provider's own "@self" level.
  bool appendProIDExecResult = true;
  Telemetry tele = RegisterTelemetry();
  FetchIssuerAliasAndDomainFunc fetchIssuerAliasAndDomainFunc;
};

// Throws base::Panic ("Error: Arguments cannot be nil, interface implementations cannot be nil")
// without an invoker, a security-context provider, a converter or a fetch function.
std::shared_ptr<Interface> NewDefaultStatsProvider(Config config);

// For tests: forgets the process's client-profile create spec, so the next set-up builds it anew.
void ResetClientProfileCreateSpecForTest();

}  // namespace peldor::statsprovider::implementation::defaultstatsprovider
