// The public API: the services, the session service, the filters and the handler in front of
// them.
#include <tuple>

#include "auth/dwix/authn_handlers.h"
#include "auth/dwix/noop_authorization_handler.h"
#include "auth/dwix/permission_validator.h"
#include "auth/dwix/session_api.h"
#include "auth/dwix/tele_introspection.h"
#include "auth/session_authenticator.h"
#include "dwix/common/localized_error.h"
#include "dwixgen/kivra/session_api_interface.h"
#include "dwixruntime/metadata/api_metadata.h"
#include "dwixruntime/security/authorization_filter.h"
#include "dwixruntime/security/json_sso_verifier.h"
#include "dwixruntime/security/privilege_provider.h"
#include "jsonrpc/logger.h"
#include "jsonrpc/server.h"
#include "jsonrpc/unguarded_operations.h"
#include "pcommon/fss.h"
#include "plogger/field.h"
#include "util/sessionmanager/session_manager.h"

namespace peldor::jsonrpc {

using dwixruntime::protocol::server::JsonRpcHandler;

// Holds mux_ for the whole set-up, so two callers cannot both get past the check and build a
// handler. A second call after a success is an error. After a failure jsonRpcHandler_ is still
// empty, so a later call starts again from the beginning.
base::Error Server::SetupDWIX(const base::Context& ctx, const HandlerConfiguration& config) {
  std::lock_guard lock(mux_);
  if (jsonRpcHandler_) return base::Error::New("jsonRpcHandler is already set");
  auto [handler, err] = configureAPI(ctx, config);
  if (err) return err;
  jsonRpcHandler_ = std::move(handler);
  return {};
}

// Fills a local provider with the services, then puts the session service and the filters around
// it. The first error ends the set-up, and no handler is created.
base::Result<std::shared_ptr<JsonRpcHandler>> Server::configureAPI(
    const base::Context& ctx, const HandlerConfiguration& config) {
  auto [local, err] = dwixruntime::provider::NewLocalProvider("localprovider", true);
  if (err) return {nullptr, err};
  dwix::common::InitLocalizer(Options.ResourceBundlesDirPathUserOption);
  auto repository = std::make_shared<const dwix::common::Repository>(
      dwix::common::Repository{config.Coredb, config.Sttdb, config.Tsdb});
  // The inputs refer to config without owning it, which is enough because the constructors run
  // within this call.
  const ServiceInputs inputs{config, std::move(repository)};
  auto [services, serr] =
      BuildServices(Services, inputs, pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH));
  if (serr) return {nullptr, serr};
  for (auto& iface : services) {
    if (base::Error addErr = local->AddInterface(std::move(iface))) return {nullptr, addErr};
  }
  // Sltsa is dereferenced here, so the caller must have set it. Errors from building or adding the
  // services return before this point.
  return {createAuthJsonRpcHandler(ctx, *config.Sltsa, local), {}};
}

// Builds the chain from the inside out: authorization around the provider, authentication around
// authorization, the JSON-RPC handler in front. A request passes them in the reverse order. The
// return type has no room for an error, so failures here go to log.Fatal.
std::shared_ptr<JsonRpcHandler> Server::createAuthJsonRpcHandler(
    const base::Context& ctx, const sltservices::SltSa& sltsa,
    const std::shared_ptr<dwixruntime::provider::LocalProvider>& local) {
  namespace security = dwixruntime::security;
  const plogger::Plogger log = Loggers().Logger();

  // One manager serves both the session service and the session authenticator below; with two, a
  // session made through the service would be unknown to the authenticator.
  auto sessionManager = util::sessionmanager::NewSessionManager();
  auto sessions = std::make_shared<auth::dwix::sessionAPI>(ctx, sessionManager,
                                                           auth::dwix::newTeleIntrospection());
  // The session service's id is fixed and registered once, so the registration cannot clash.
  std::ignore = local->AddInterface(dwixgen::kivra::NewSessionApiInterface(std::move(sessions)));

  const std::string path = Options.DwixAuthJsonPathUserOption.empty()
                               ? std::string(kDefaultMetadataFile)
                               : Options.DwixAuthJsonPathUserOption;
  auto [metadata, err] = dwixruntime::metadata::NewApiMetadata({path}, {path});
  if (err) {
    log.Fatal("Failed to load DWIX metadata", plogger::String("filepath", path), plogger::Err(err));
  }
  auto authorization = std::make_shared<security::AuthorizationFilter>(
      local, security::NewPrivilegeProviderImpl(metadata),
      auth::dwix::NewPermissionValidator(ctx, sltsa));
  authorization->AddHandler(std::make_shared<auth::dwix::noopAuthorizationHandler>());

  // Both SAML authenticators use the same management server and options and differ in their label;
  // the session handler works from the shared session manager instead.
  std::vector<std::shared_ptr<security::AuthenticationHandler>> handlers{
      std::make_shared<auth::dwix::bearerTokenAuthnHandler>(
          ctx, auth::NewSAMLAuthenticator("dwix-bearer", sltsa, SamlOptions)),
      std::make_shared<auth::dwix::holderOfKeyTokenAuthnHandler>(
          ctx, auth::NewSAMLAuthenticator("dwix-hok", sltsa, SamlOptions)),
      std::make_shared<auth::dwix::sessionAuthnHandler>(
          ctx, auth::NewSessionAuthenticator("dwix", sessionManager)),
  };
  auto [authentication, ferr] =
      security::NewAuthenticationFilter(std::move(handlers), authorization, {path});
  if (ferr) {
    log.Fatal("Failed to create authentication filter", plogger::String("filepath", path),
              plogger::Err(ferr));
  }
  // Runs once the provider also holds the session service and the filter exists, so the comparison
  // covers every registered interface.
  WarnUnguardedOperations(*local, *authentication);
  log.Info("Completed dWIX AuthenticationFilter setup", plogger::String("authJson", path));

  auto handler = dwixruntime::protocol::server::NewJsonRpcHandler(authentication);
  // Added before the handler is returned, so SetupDWIX never stores one that lacks this step.
  handler->AddRequestPreProcessor(std::make_shared<security::JSONSsoVerifier>());
  return handler;
}

}  // namespace peldor::jsonrpc
