// The session manager of the stand-in management server (mgmt_server.h): logins by user and
// password (a configured account; InvalidLogin otherwise), by extension certificate, by token
// (a SAML assertion in the WS-Security header: a holder-of-key one with a signature that
// verifies with its certificate, a bearer one as it is; InvalidLogin otherwise, wss_check.h) and
// by clone ticket, each answered with a new session and its
// cookie "tuvora_soap_session"; logout, SessionIsActive, TerminateSession, the tickets and
// SetLocale for a caller with a valid session.
//
// Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "testing/soap_endpoint.h"

namespace peldor::testing {

// The name of the session cookie the server sets and reads.
inline constexpr std::string_view kSessionCookie = "tuvora_soap_session";

class MgmtSessions {
 public:
  // The account Login accepts ("user" / "pass" at first).
  void SetAccount(std::string user, std::string password);
  // Forgets every session.
  void DropAll();
  // The SSL thumbprint later generic service tickets carry; none when empty.
  void SetTicketThumbprint(std::string thumbprint);
  bool Valid(std::string_view key) const;
  // The answer to a session manager's method from the caller with session `key` (possibly
  // none or stale) at time `now`; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req, const std::string& key,
                                 const std::string& now);
  // The UserSession record's content of session `key`; empty for none.
  std::string UserSessionXml(const std::string& key, const std::string& now) const;

 private:
  SoapReply NewSession(std::string_view method, std::string user, const std::string& now);

  mutable std::mutex mu_;
  std::string user_ = "user";
  std::string password_ = "pass";
  std::string ticket_thumbprint_;
  std::map<std::string, std::string, std::less<>> sessions_;  // key to user name
  std::map<std::string, std::string, std::less<>> clone_tickets_;
  int next_ = 1;
};

}  // namespace peldor::testing
