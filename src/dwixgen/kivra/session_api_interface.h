// The bindings of the session service "com.tuvora.kivra.session" around its provider
// (session_provider.h). The operations, in definition order, none with a parameter (their input
// is never read), each declaring unauthenticated and service_unavailable and no other error:
//
//   "create" -> SECRET, the new session's id in full     POST   /session  201
//   "delete" -> void                                      DELETE /session  204
//   "get"    -> SessionInfo                               GET    /session  200
//
// Any other error of the provider (not_found, invalid_argument, ...) reaches the caller as
// internal_server_error ("Invalid error returned by server").
#pragma once

#include <memory>

#include "dwixgen/kivra/session_provider.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::kivra {

std::shared_ptr<dwixruntime::core::ApiInterface> NewSessionApiInterface(
    std::shared_ptr<SessionProvider> impl);

}  // namespace peldor::dwixgen::kivra
