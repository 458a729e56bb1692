/*
 * Fills the API object from the authentication table and the operations' handler table, then has
 * it build the chain that is served. Operation handlers are copied over as they are, while login
 * and logout are wrapped, because the authentication package has request and answer types of its
 * own. In those wrappers View carries the bound request in, and Answer turns the returned status
 * and payload into a responder.
 */
#include "rest/restapi/configure_api.h"

#include <utility>

#include "auth/rest/handler_instances.h"
#include "handlers/handlers.h"
#include "handlers/session.h"
#include "rest/models/answers.h"

namespace peldor::rest::restapi {
namespace {

namespace server = base::openapi::server;
using operations::login::PostLoginParams;
using operations::logout::PostLogoutParams;

// What the authentication package reads of a bound request.
auth::rest::Request View(const base::http::Request& request, const base::Context& ctx) {
  // The body is not handed on; logout passes the session id from its body as a separate value.
  return auth::rest::Request{ctx, request.method, request.target, request.header};
}

// The answer of a login or logout through the operations' responders.
server::Responder Answer(const auth::rest::Responder& answer) {
  std::optional<models::SessionID> payload;
  if (answer.Payload) payload = models::SessionID{answer.Payload->SessionID};
  // The payload goes out with a 200 or through the default branch; 204 and 500 drop it. A 500 uses
  // login's responder for logout as well.
  switch (answer.Status) {
    case 200:
      return operations::login::PostLoginOK().WithPayload(std::move(payload));
    case 204:
      return operations::logout::PostLogoutNoContent();
    case 500:
      return operations::login::PostLoginInternalServerError();
    default:
      // The lambda holds copies of the status and payload, since it runs after `answer` may be
      // gone. It sets the status before it writes any of the body.
      return [status = answer.Status, payload](base::http::ResponseWriter& w,
                                               const server::Producer& producer) {
        w.WriteHeader(status);
        if (payload) server::WritePayload(w, producer, *payload);
      };
  }
}

// `handler` into `field` when it is set; an operation without one keeps its default answer.
template <class Handler>
void install(Handler& field, const Handler& handler) {
  if (handler) field = handler;
}

}  // namespace

base::Result<base::http::Handler> configureAPI(operations::PeldorAPI& api) {
  const auth::rest::HandlerInstances& authn = auth::rest::Handlers();
  api.ServeError = server::ServeError;
  api.JSONConsumer = server::JSONConsumer();
  api.JSONProducer = server::JSONProducer();
  // These are assigned without a test, unlike the handlers below, so an empty function in the
  // table replaces the API object's default and the request is refused instead of answered 501.
  api.BasicAuth = authn.BasicAuth;
  api.SAMLTokenAuth = authn.SAMLTokenAuth;
  api.SessionIDAuth = authn.SessionAuth;
  api.APIAuthorizer = authn.Authorizer;
  // The test has to come before the wrapping: a lambda around an empty function would itself count
  // as set and displace the default 501 answer.
  if (authn.LoginHandler) {
    api.LoginPostLoginHandler = [login = authn.LoginHandler](
                                    const PostLoginParams& params,
                                    const auth::rest::PrincipalPtr& principal) {
      return Answer(
          login(auth::rest::PostLoginParams{View(*params.HTTPRequest, *params.RequestContext)},
                principal));
    };
  }
  if (authn.LogoutHandler) {
    api.LogoutPostLogoutHandler = [logout = authn.LogoutHandler](
                                      const PostLogoutParams& params,
                                      const auth::rest::PrincipalPtr& principal) {
      // Binding refuses a logout without a session id, so the body holds one here.
      return Answer(
          logout(auth::rest::PostLogoutParams{View(*params.HTTPRequest, *params.RequestContext),
                                              {params.SessionID.SessionID.value_or("")}},
                 principal));
    };
  }
  const handlers::HandlerInstances& h = handlers::TheHandlers();
  install(api.CountersGetCountersHandler, h.GetCounters);
  install(api.ProvidersGetProvidersHandler, h.GetProviders);
  install(api.HealthGetOverallHealthHandler, h.GetOverallHealth);
  install(api.ConfigStatusGetLoggerLevelHandler, h.GetLoggerLevel);
  install(api.ConfigStatusSetLoggerLevelHandler, h.SetLoggerLevel);
  install(api.ConfigStatusGetDbsConfigHandler, h.GetDbsConfig);
  install(api.DataGetDataPointsHandler, h.GetDataDPs);
  install(api.DataGetTimeSeriesesHandler, h.GetDataTSs);
  install(api.AcqSpecsCreateAcqSpecHandler, h.CreateAcqSpec);
  install(api.AcqSpecsGetAcqSpecsHandler, h.GetAcqSpecs);
  install(api.RsrcAddrsGetRsrcAddrsHandler, h.GetRsrcAddrs);
  install(api.RsrcAddrsGetSingleRsrcAddrHandler, h.GetSingleRsrcAddr);
  api.ServerShutdown = [] {};
  // Serve comes last, once the codecs, security functions and handlers are in place.
  return api.Serve(setupMiddlewares);
}

base::http::Handler setupMiddlewares(base::http::Handler handler) {
  return handlers::SessionHandler(std::move(handler));
}

}  // namespace peldor::rest::restapi
