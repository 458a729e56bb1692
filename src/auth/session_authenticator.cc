/*
 * Turns a session id into a principal by asking the session store on each call and building a new
 * principal from the session it returns. Nothing is cached, so an id the store starts to refuse
 * fails at its next use. Each call raises one of two counters, which the factory publishes as
 * gauges before it hands the authenticator out.
 */
#include "auth/session_authenticator.h"

#include <string>
#include <utility>

#include "auth/logger.h"
#include "introspect/telemetry.h"

namespace peldor::auth {

SessionAuthenticator::SessionAuthenticator(
    std::shared_ptr<util::sessionmanager::SessionManager> store)
    : sessionManager(std::move(store)) {}

base::Result<std::shared_ptr<const Principal>> SessionAuthenticator::Authenticate(
    const base::Context& ctx, std::string_view sessionID) {
  auto [session, err] = sessionManager->Get(ctx, sessionID);
  if (err) {
    tele->failed.fetch_add(1);
    return {nullptr, err};
  }
  tele->successful.fetch_add(1);
  return {NewPrincipal(session->UserName(), session->GroupNames()), {}};
}

void SessionAuthenticator::RegisterTelemetry(std::string_view name) const {
  const std::string prefix(name);
  // The lambda holds its own pointer to the counters, not `this`, so the gauge can be read after
  // the authenticator is gone.
  introspect::GetOrCreateTelemetryGaugeFunc(prefix + ".auth.session-successful", [t = tele] {
    return static_cast<double>(t->successful.load());
  });
  introspect::GetOrCreateTelemetryGaugeFunc(prefix + ".auth.session-failed", [t = tele] {
    return static_cast<double>(t->failed.load());
  });
}

std::shared_ptr<SessionAuthenticator> NewSessionAuthenticator(
    std::string_view name, std::shared_ptr<util::sessionmanager::SessionManager> sessionManager) {
  auto authenticator = std::make_shared<SessionAuthenticator>(std::move(sessionManager));
  authenticator->RegisterTelemetry(name);
  Loggers().Logger().Info("Session authenticator initialized",
                          plogger::String("name", std::string(name)));
  return authenticator;
}

}  // namespace peldor::auth
