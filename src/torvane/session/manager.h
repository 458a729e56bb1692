// The client side of the management server's session manager for one dal25 client: logins
// (user and password, extension certificate, signed token, cloned session), logout, the checks
// and tickets the server offers. Every operation sends one request through the client and
// returns its failure unchanged; the session a login returns is kept until a successful logout.
//
// The kept session is replaced as a whole and atomically: logins of several threads at once
// each leave one complete session, and a reader sees the old or the new one. A client whose
// service content names no session manager fails every operation without sending anything.
//
// The login password travels only in the request body; nothing here logs it or the session.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/types/session.h"

namespace peldor::torvane::session {

namespace types = dal25::types;

// A user name and, optionally, a password.
struct UserInfo {
  std::string Username;
  std::optional<std::string> Password;
};

class Manager {
 public:
  explicit Manager(std::shared_ptr<dal25::Client> client) : client_(std::move(client)) {}

  // The session manager of the client's service content (an empty reference when none).
  types::ManagedObjectReference Reference() const;

  base::Error SetLocale(const base::Context& ctx, std::string locale);
  // Without user information, empty user name and password are sent.
  base::Error Login(const base::Context& ctx, const std::optional<UserInfo>& u);
  // Logs in with the client certificate of the SOAP client, through the server's web-services
  // tunnel unless the client already addresses it; the new session cookie is copied into the
  // client's cookie jar.
  base::Error LoginExtensionByCertificate(const base::Context& ctx, std::string key);
  // Sends no credentials: the context's SOAP header carries a signer that signs the envelope.
  base::Error LoginByToken(const base::Context& ctx);
  base::Error Logout(const base::Context& ctx);
  // The server's current session of this client (read as the "currentSession" property); none,
  // without error, when the server reports the client as not authenticated.
  base::Result<std::optional<types::UserSession>> UserSession(const base::Context& ctx);
  base::Error TerminateSession(const base::Context& ctx, std::vector<std::string> ids);
  // The server's answer for the kept session; false without a request when none is kept.
  base::Result<bool> SessionIsActive(const base::Context& ctx);
  base::Result<types::SessionManagerGenericServiceTicket> AcquireGenericServiceTicket(
      const base::Context& ctx, types::BaseSessionManagerServiceRequestSpec spec);
  base::Result<types::SessionManagerLocalTicket> AcquireLocalTicket(const base::Context& ctx,
                                                                    std::string userName);
  base::Result<std::string> AcquireCloneTicket(const base::Context& ctx);
  base::Error CloneSession(const base::Context& ctx, std::string ticket);

  // The session of the last successful login or clone; null before one and after a logout.
  std::shared_ptr<const types::UserSession> KeptSession() const { return userSession_.load(); }

 private:
  // Fails when the client's service content names no session manager.
  base::Result<types::ManagedObjectReference> This() const;
  void Keep(types::UserSession session);

  std::shared_ptr<dal25::Client> client_;
  std::atomic<std::shared_ptr<const types::UserSession>> userSession_;
};

}  // namespace peldor::torvane::session
