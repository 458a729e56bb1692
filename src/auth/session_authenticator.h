// Authentication by a session id of one of the service's own session stores. One authenticator
// serves every request of its API at once; it keeps nothing but its counters (atomics, read by
// the gauges "<name>.auth.session-successful" and "<name>.auth.session-failed").
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "auth/principal.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "util/sessionmanager/session_manager.h"

namespace peldor::auth {

class SessionAuthenticator {
 public:
  struct telemetryOfSessionAuthenticator {
    std::atomic<int64_t> successful{0};
    std::atomic<int64_t> failed{0};
  };

  explicit SessionAuthenticator(std::shared_ptr<util::sessionmanager::SessionManager> store);

  // The principal of the session `sessionID`; the store's error, unchanged, when it refuses the
  // id.
  base::Result<std::shared_ptr<const Principal>> Authenticate(const base::Context& ctx,
                                                              std::string_view sessionID);

  const telemetryOfSessionAuthenticator& Telemetry() const { return *tele; }
  // Registers the two gauges under `name` (the first registration of a name stays).
  void RegisterTelemetry(std::string_view name) const;

 private:
  std::shared_ptr<util::sessionmanager::SessionManager> sessionManager;
  std::shared_ptr<telemetryOfSessionAuthenticator> tele =
      std::make_shared<telemetryOfSessionAuthenticator>();
};

std::shared_ptr<SessionAuthenticator> NewSessionAuthenticator(
    std::string_view name, std::shared_ptr<util::sessionmanager::SessionManager> sessionManager);

}  // namespace peldor::auth
