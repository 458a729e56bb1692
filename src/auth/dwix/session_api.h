// The session service "com.tuvora.kivra.session" of the JSON-RPC API. A caller whose call was
// authenticated with a SAML token (bearer or holder-of-key) creates a session in the API's
// session store, expiring with its token (at most 8 hours ahead), and authenticates later calls
// with the session id alone; under the session scheme it reads its session or deletes it. The
// session concerned is always the one the call was authenticated with. Every refusal is an
// "unauthenticated" standard error with its own message id.
//
// Built once at start-up with the start-up context, which (not the request's) carries its calls
// into the store; it keeps no state of its own, so any number of calls may run at once. Session
// ids are never logged: a session is named by its fingerprint.
#pragma once

#include <memory>
#include <string>

#include "auth/dwix/tele_introspection.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dwixgen/kivra/session_provider.h"
#include "dwixruntime/core/execution_context.h"
#include "util/sessionmanager/session_manager.h"

namespace peldor::auth::dwix {

class sessionAPI final : public dwixgen::kivra::SessionProvider {
 public:
  sessionAPI(base::Context ctx,
             std::shared_ptr<util::sessionmanager::SessionManager> sessionManager,
             teleIntrospection tele)
      : ctx_(std::move(ctx)), sessionManager_(std::move(sessionManager)), tele_(std::move(tele)) {}

  base::Result<std::string> Create(const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Error Delete(const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<dwixgen::kivra::SessionInfo> Get(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  const base::Context ctx_;
  const std::shared_ptr<util::sessionmanager::SessionManager> sessionManager_;
  const teleIntrospection tele_;
};

}  // namespace peldor::auth::dwix
