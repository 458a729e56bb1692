// The wiring of the REST API object: what start-up installs into it and the handler chain the
// REST server serves. Both run once at start-up, on one task, before serving begins.
#pragma once

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "rest/restapi/operations/peldor_api.h"

namespace peldor::rest::restapi {

// Installs into `api` the error writer, new JSON codecs, the authentication functions, the
// authorizer, login and logout of auth::rest::Handlers() and the operations' handlers of
// handlers::TheHandlers() (both filled before: their values are copied; an operation whose
// handler is not set keeps its default answer), and a shutdown hook that does nothing; then builds
// the route table and returns the handler chain of api.Serve(setupMiddlewares). While
// authentication is bypassed the table has no login or logout, and those operations keep their 501
// answers. `api` must outlive the handler. Fails as PeldorAPI::Serve does.
base::Result<base::http::Handler> configureAPI(operations::PeldorAPI& api);

// Wraps the handler that runs a matched operation (from its security on) in the session cookie
// (handlers::SessionHandler): every request that found its route gets the cookie, a refusal of
// its credentials included.
base::http::Handler setupMiddlewares(base::http::Handler handler);

}  // namespace peldor::rest::restapi
