// The table of the REST API's authentication functions, login and logout handlers and
// authoriser, and the request view they serve. Start-up fills `Handlers` once
// (InstantiateAPIAuthHandlers, rest_auth.h) before the REST server starts; the server copies the
// entries while it configures itself and then only calls them, from one task per request at
// once: every entry is safe for concurrent calls.
//
// The functions answer failures with errors. An error with a base::http::StatusError carries the
// status the server must answer with, and its text is the message of the {"code", "message"}
// body; any other error is answered 500 with its text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/principal.h"
#include "base/errors/error.h"
#include "base/http/header.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"

namespace peldor::auth::rest {

// The header of the session-id scheme.
inline constexpr std::string_view kSessionIDHeader = "tuvora-saltrim-api-session-id";

// What the handlers read of one request. The text views and the header point into the
// server's record of the request, which must outlive the call.
struct Request {
  // The request's own context: it ends when the client goes away.
  base::Context Context;
  std::string_view Method;
  // The target as the client sent it: path and query.
  std::string_view Target;
  const base::http::Header& Header;
};

// {"sessionID": "..."}: the answer of a login and the body of a logout.
struct SessionIDBody {
  std::string SessionID;
};
PELDOR_RECORD(SessionIDBody, "rest", PELDOR_FIELD(SessionID, R"(json:"sessionID")"))

struct PostLoginParams {
  Request HTTPRequest;
};

struct PostLogoutParams {
  Request HTTPRequest;
  // The decoded body.
  SessionIDBody Body;
};

// The answer of a login or logout: a status and, when set, a JSON body.
struct Responder {
  int Status = 0;
  std::optional<SessionIDBody> Payload;
};

// The caller an authentication function found; the server hands it on to the authoriser and
// the handler of the request.
using PrincipalPtr = std::shared_ptr<const Principal>;

using BasicAuthFunc =
    std::function<base::Result<PrincipalPtr>(std::string_view user, std::string_view password)>;
// The value of the scheme's header.
using TokenAuthFunc = std::function<base::Result<PrincipalPtr>(std::string_view token)>;
using LoginHandlerFunc =
    std::function<Responder(const PostLoginParams& params, const PrincipalPtr& principal)>;
using LogoutHandlerFunc =
    std::function<Responder(const PostLogoutParams& params, const PrincipalPtr& principal)>;
// No error means allowed.
using AuthorizerFunc =
    std::function<base::Error(const Request& request, const PrincipalPtr& principal)>;

struct HandlerInstances {
  BasicAuthFunc BasicAuth;
  TokenAuthFunc SAMLTokenAuth;
  TokenAuthFunc SessionAuth;
  // Empty while authentication is bypassed: the server must not call them then.
  LoginHandlerFunc LoginHandler;
  LogoutHandlerFunc LogoutHandler;
  AuthorizerFunc Authorizer;
};

// The one table; filled by InstantiateAPIAuthHandlers. Never destroyed, so nothing it holds
// (service clients, the session store's sweeper) is torn down under a request still running
// while the process exits.
inline HandlerInstances& Handlers() {
  static HandlerInstances* const handlers = new HandlerInstances();
  return *handlers;
}

}  // namespace peldor::auth::rest
