// The REST services of the stand-in management server (mgmt_server.h), everything under
// "/rest/": the kivra session resource and the privilege service.
//
// Sessions: POST "/rest/com/tuvora/kivra/session" logs in with HTTP basic credentials (the
// account of SetAccount) or in the "SIGN" scheme, in either of the two forms clients send: the
// token in one field or in several (put together again), base64 with or without padding,
// gunzipped. A token with a signature must come with the body hash and an RSA-SHA256 signature
// that verifies with the solution user's certificate (SetSolutionUser) over the request's six
// lines, the path with or without its query and a missing port as empty or "80"; a token alone
// (bearer) must be one of those AcceptBearerToken named. A login answers {"value": "<new id>"},
// a refused one 401 Unauthorized. With the query "~action=get" the session named by
// "tuvora-api-session-id" answers {"value": {"user", "created_time", "last_accessed_time"}};
// with "~action=delete", or by DELETE, it is deleted; both 401 when the session is unknown.
// DropSessions forgets every session, so later calls get 401.
//
// Privileges: POST "/rest/com/tuvora/kivra/authz/privilege?~action=batch-has-privileges" with a
// valid session answers {"value": [...]}, one boolean per privilege id from the grant table of
// the user asked about (Grant). Any other "/rest/" path answers 200 {"value": "<path>"} with a
// valid session, 401 without. A responder set for a path (Inject, Respond) answers instead of
// all of this, session or not.
//
// Every request is recorded. Safe to query and to change from any thread while it serves.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/soap_endpoint.h"

namespace peldor::testing {

class MgmtRest {
 public:
  MgmtRest();
  ~MgmtRest();
  MgmtRest(const MgmtRest&) = delete;
  MgmtRest& operator=(const MgmtRest&) = delete;

  // An answer for a request under "/rest/", or none for other paths.
  std::optional<SoapReply> Serve(const SoapRequest& req);

  // The account basic logins accept ("user" / "pass" at first).
  void SetAccount(std::string user, std::string password);
  // The PEM certificate whose key "SIGN" logins must be signed with; none accepts no such login.
  void SetSolutionUser(std::string_view cert_pem);
  // A token a bearer "SIGN" login (a token without a signature) is accepted with; none at first.
  void AcceptBearerToken(std::string token);
  // Forgets every session.
  void DropSessions();
  // The ids of the sessions it knows.
  std::set<std::string> Sessions() const;
  // Whether `user` holds `privilege` (nobody holds anything at first).
  void Grant(std::string user, std::string privilege, bool granted = true);

  // Answers every later request for `path` with `reply`.
  void Inject(std::string path, SoapReply reply);
  // Answers every later request for `path` with what `responder` gives.
  void Respond(std::string path, SoapResponder responder);
  void ClearInjections();

  // Whether the request carries the id of a session it knows.
  bool ValidSession(const SoapRequest& req) const;

  // The requests for `path`, in order; every request under "/rest/" for an empty path.
  std::vector<SoapRequest> Requests(std::string_view path = "") const;
  // The tokens of the "SIGN" logins it accepted, as rebuilt, in order.
  std::vector<std::string> Tokens() const;

 private:
  SoapReply Login(const SoapRequest& req);
  SoapReply Delete(const SoapRequest& req);
  SoapReply Get(const SoapRequest& req);
  SoapReply Privileges(const SoapRequest& req);
  bool BasicLoginValid(std::string_view credentials) const;
  bool SignLoginValid(const SoapRequest& req, std::string& token) const;
  bool SignatureValid(const SoapRequest& req, std::map<std::string, std::string>& params) const;

  mutable std::mutex mu_;
  std::string user_ = "user";
  std::string password_ = "pass";
  std::shared_ptr<void> solution_key_;  // EVP_PKEY
  std::set<std::string> bearer_tokens_;
  // Session id to the user it was opened for.
  std::map<std::string, std::string> sessions_;
  int next_session_ = 0;
  std::map<std::string, std::set<std::string>, std::less<>> grants_;
  std::map<std::string, SoapResponder, std::less<>> responders_;
  std::vector<SoapRequest> requests_;
  std::vector<std::string> tokens_;
};

}  // namespace peldor::testing
