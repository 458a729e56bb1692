/*
 * Keeps a map from session key to user name and answers the methods that create, use and end
 * sessions. Each successful login or clone goes through NewSession, which stores a key and returns
 * it both in the body and as a cookie; later requests bring that key back. One mutex guards all
 * the state and is not recursive, so code holding it must not call NewSession, UserSessionXml or
 * Valid.
 */
#include "testing/mgmt_sessions.h"

#include "testing/mgmt_replies.h"
#include "testing/wss_check.h"

namespace peldor::testing {
namespace {

std::string Element(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

}  // namespace

void MgmtSessions::SetAccount(std::string user, std::string password) {
  std::lock_guard lock(mu_);
  user_ = std::move(user);
  password_ = std::move(password);
}

void MgmtSessions::SetTicketThumbprint(std::string thumbprint) {
  std::lock_guard lock(mu_);
  ticket_thumbprint_ = std::move(thumbprint);
}

// Clone tickets are kept, so one acquired earlier can still open a new session.
void MgmtSessions::DropAll() {
  std::lock_guard lock(mu_);
  sessions_.clear();
}

bool MgmtSessions::Valid(std::string_view key) const {
  std::lock_guard lock(mu_);
  return sessions_.contains(key);
}

// No times are stored per session: both times in the record are the now passed in.
std::string MgmtSessions::UserSessionXml(const std::string& key, const std::string& now) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return "";
  return Element("key", key) + Element("userName", it->second) + Element("fullName", it->second) +
         Element("loginTime", now) + Element("lastActiveTime", now) + Element("locale", "en") +
         Element("messageLocale", "en");
}

// The lock covers only the insertion, because UserSessionXml takes the same mutex and would
// deadlock under it.
SoapReply MgmtSessions::NewSession(std::string_view method, std::string user,
                                   const std::string& now) {
  std::string key;
  {
    std::lock_guard lock(mu_);
    // The counter is shared with service and clone tickets, so numbers are unique across the
    // three: a first login gives session-1, and the tickets after it could be cst-2 and clone-3.
    key = "session-" + std::to_string(next_++);
    sessions_[key] = std::move(user);
  }
  SoapReply reply =
      MgmtOk("<" + std::string(method) + "Response xmlns=\"urn:dal25\"><returnval>" +
             UserSessionXml(key, now) + "</returnval></" + std::string(method) + "Response>");
  reply.headers.emplace_back(
      "Set-Cookie", std::string(kSessionCookie) + "=\"" + key + "\"; Path=/; HttpOnly; Secure");
  return reply;
}

std::optional<SoapReply> MgmtSessions::Serve(const SoapRequest& req, const std::string& key,
                                             const std::string& now) {
  const std::string& method = req.operation;
  if (method == "Login") {
    std::string user = MgmtArgument(req.body, "userName");
    bool accepted = false;
    {
      std::lock_guard lock(mu_);
      accepted = user == user_ && MgmtArgument(req.body, "password") == password_;
    }
    if (!accepted) {
      return MgmtFault("Cannot complete login due to an incorrect user name or password.",
                       "InvalidLogin");
    }
    return NewSession(method, std::move(user), now);
  }
  if (method == "LoginByToken") {
    // A holder-of-key token proves its key by the signature; only a bearer token goes unsigned.
    WssCheck check = CheckWsSecurity(req.body);
    if (check.assertion.empty()) {
      return MgmtFault("The login carries no token.", "InvalidLogin");
    }
    // A signed token passes only if its check reported no error, bearer or not. An unsigned one
    // passes only as a bearer token, so an unsigned holder-of-key token is refused.
    if (check.signed_ ? !check.error.empty() : !check.bearer) {
      return MgmtFault("The token login does not verify: " + check.error, "InvalidLogin");
    }
    return NewSession(method, check.subject.empty() ? "token-user" : check.subject, now);
  }
  if (method == "LoginExtensionByCertificate") {
    return NewSession(method, MgmtArgument(req.body, "extensionKey"), now);
  }
  // Works without a current session, since the ticket stands in for the login. Erasing the ticket
  // under the lock makes it good for one use, even when two requests present it at once.
  if (method == "CloneSession") {
    std::string user;
    {
      std::lock_guard lock(mu_);
      auto it = clone_tickets_.find(MgmtArgument(req.body, "cloneTicket"));
      if (it != clone_tickets_.end()) {
        user = it->second;
        clone_tickets_.erase(it);
      }
    }
    if (user.empty()) return MgmtFault("The clone ticket is not valid.", "InvalidLogin");
    return NewSession(method, std::move(user), now);
  }
  // Returning nothing for other methods lets the server go on to its other services. A new method
  // handled below must be added to this list too.
  if (method != "Logout" && method != "SessionIsActive" && method != "TerminateSession" &&
      method != "AcquireGenericServiceTicket" && method != "AcquireLocalTicket" &&
      method != "AcquireCloneTicket" && method != "SetLocale") {
    return std::nullopt;
  }

  // Held to the end of the function, which keeps the caller iterator valid while the methods below
  // use it.
  std::lock_guard lock(mu_);
  auto caller = sessions_.find(key);
  if (caller == sessions_.end()) return std::nullopt;  // the server answers NotAuthenticated
  if (method == "Logout") {
    sessions_.erase(caller);
    return MgmtEmpty(method);
  }
  if (method == "SessionIsActive") {
    // True only if the session exists and belongs to the named user; a known key with another user
    // name gives false.
    auto it = sessions_.find(MgmtArgument(req.body, "sessionID"));
    bool active = it != sessions_.end() && it->second == MgmtArgument(req.body, "userName");
    return MgmtOk("<SessionIsActiveResponse xmlns=\"urn:dal25\"><returnval>" +
                  std::string(active ? "true" : "false") +
                  "</returnval></SessionIsActiveResponse>");
  }
  if (method == "TerminateSession") {
    // Unknown ids are ignored. The list may include the caller's own session, so caller must not
    // be used after this loop.
    for (const std::string& id : MgmtArguments(req.body, "sessionId")) sessions_.erase(id);
    return MgmtEmpty(method);
  }
  if (method == "AcquireGenericServiceTicket") {
    return MgmtOk("<AcquireGenericServiceTicketResponse xmlns=\"urn:dal25\"><returnval>" +
                  Element("id", "cst-" + std::to_string(next_++)) +
                  Element("hostName", "127.0.0.1") +
                  (ticket_thumbprint_.empty() ? "" : Element("sslThumbprint", ticket_thumbprint_)) +
                  "</returnval>"
                  "</AcquireGenericServiceTicketResponse>");
  }
  if (method == "AcquireLocalTicket") {
    std::string user = MgmtArgument(req.body, "userName");
    return MgmtOk("<AcquireLocalTicketResponse xmlns=\"urn:dal25\"><returnval>" +
                  Element("userName", user) +
                  Element("passwordFilePath", "/var/run/tickets/" + user) +
                  "</returnval></AcquireLocalTicketResponse>");
  }
  if (method == "AcquireCloneTicket") {
    std::string ticket = "clone-" + std::to_string(next_++);
    // Stores the user name, not the session key, so the ticket outlives the session that acquired
    // it.
    clone_tickets_[ticket] = caller->second;
    return MgmtOk("<AcquireCloneTicketResponse xmlns=\"urn:dal25\"><returnval>" + ticket +
                  "</returnval></AcquireCloneTicketResponse>");
  }
  return MgmtEmpty(method);  // SetLocale
}

}  // namespace peldor::testing
