// The appliance's acquisition-specs API as this package calls it: one JSON-RPC connector to the
// appliance endpoint's "/api", the generated acquisition-specs client over it, and the session
// that the connector carries once the appliance has asked for one.
//
// The first call goes out without credentials; an "unauthenticated" answer makes a new session
// (CreateSession of the appliance helper) and the call is repeated once with it. The session id
// lives only on the connector and is never logged.
//
// Threads: one call at a time (the creating steps, then the deletion steps, never both at once).
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dwixruntime/protocol/client/connector.h"
#include "peldor_dwix_client_bindings/acq_specs_client.h"
#include "peldor_dwix_client_bindings/acq_specs_types.h"
#include "slthelper/slthelper.h"

namespace peldor::acqspecscreator::sltsa {

// How long one request, and one session creation, may take.
inline constexpr base::Duration requestTimeout = std::chrono::seconds(60);

class client {
 public:
  client(std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> connector,
         std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper);

  // The new spec's id, or the error of the call; a panic inside the call is recovered and
  // answered as "AcqSpec.Create invocation panicked".
  base::Result<std::string> invokeAcqSpecCreate(
      const peldor_dwix_client_bindings::AcqSpecsCreateSpec& spec);
  // As invokeAcqSpecCreate; a panic is answered as "AcqSpec.Delete invocation panicked".
  base::Error invokeAcqSpecDelete(const std::string& id);

 private:
  base::Error renewSecurityContext();

  const std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> connector_;
  const std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper_;
  const std::shared_ptr<peldor_dwix_client_bindings::AcqSpecsClient> acqspecClientImpl_;
};

// A client of the appliance endpoint (GetSltsaEndpointURL, its path replaced by "api") that
// trusts the appliance's roots (GetSltsaTrustedRootCAs; none given: the system's) and skips the
// certificate check only for a local-host endpoint. Every request is bound to `callCtx` as well
// as to its own 60-second limit. Errors: "empty sltsa helper", the helper's, "Invalid trusted
// root" for a text that holds no certificate, or the URL parser's.
base::Result<std::shared_ptr<client>> newClient(const base::Context& ctx,
                                                std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
                                                const base::Context& callCtx);

}  // namespace peldor::acqspecscreator::sltsa
