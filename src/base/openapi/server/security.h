// Authentication and authorisation as the OpenAPI server runtime applies them to a route with a
// security requirement: the authenticator of each scheme the route names decides whether the
// request carries its credentials and, when it does, calls the API's authentication function;
// the API's authorizer then judges the authenticated request.
//
// The principal is opaque to the runtime: whatever the API's authentication function returned,
// handed unchanged to the authorizer and to the operation's handler, which agree on its type.
// Authenticators and authorizers are called from many request threads at once and must be safe
// for that; the factories below are, when the functions they wrap are.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/sync/context.h"

namespace peldor::base::openapi::server {

// Null when the route has no security.
using PrincipalPtr = std::shared_ptr<const void>;

// What one scheme makes of a request.
struct AuthResult {
  // False when the request does not carry this scheme's credentials: the scheme is skipped.
  bool applies = false;
  // When it applies: the caller, or the reason it is refused.
  PrincipalPtr principal;
  Error err;
  // Set when the scheme did not authenticate the request and wants every error answer to it to
  // carry "WWW-Authenticate" with this value (basic: Basic realm="API").
  std::string challenge;
};

using Authenticator = std::function<AuthResult(const Context& ctx, const http::Request& request)>;

// The API's authentication functions: a principal, or an error whose code is the answer's status
// (base/openapi/server/errors.h; 401 "unauthenticated for ..." as a rule).
using UserPassAuthentication =
    std::function<Result<PrincipalPtr>(const std::string& user, const std::string& password)>;
using TokenAuthentication = std::function<Result<PrincipalPtr>(const std::string& token)>;

// Judges an authenticated request under the request's context; an error is answered 403 with its
// text. The request's path is the cleaned one the router matched.
using AuthorizerFunc = std::function<Error(const Context& ctx, const http::Request& request,
                                           const PrincipalPtr& principal)>;

inline constexpr const char* kDefaultRealm = "API";

// HTTP basic: applies to "Authorization: Basic <base64 of user:password>" (the scheme word in
// any case); whenever it does not authenticate (no such header, one that does not decode, a
// refusal) it asks for the challenge Basic realm="<realm>".
Authenticator BasicAuth(UserPassAuthentication authenticate, std::string realm = kDefaultRealm);
// A key in the header (`in` "header") or the query parameter (`in` "query") named `name`:
// applies when present and not empty; the function gets the key as it came.
Authenticator APIKeyAuth(std::string name, std::string in, TokenAuthentication authenticate);
// A bearer token: "Authorization: Bearer <token>" or the query parameter "access_token".
Authenticator BearerAuth(TokenAuthentication authenticate);

// An authorizer that accepts every authenticated caller.
AuthorizerFunc AllowAll();

}  // namespace peldor::base::openapi::server
