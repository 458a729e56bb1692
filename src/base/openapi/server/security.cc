/*
 * Builds authenticators as functions that close over the API's own callback and sort each request
 * into credentials absent, refused or accepted. What does not depend on the request is settled
 * when the factory runs and captured, so a call changes nothing that a later call reads here.
 * Basic credentials are split into a pair, while the token schemes share one path in which an
 * empty token counts as absent.
 */
#include "base/openapi/server/security.h"

#include "base/crypto/base64.h"
#include "base/openapi/server/query.h"
#include "base/strings/strings.h"

namespace peldor::base::openapi::server {
namespace {

bool StartsWithFold(std::string_view text, std::string_view prefix) {
  // The size check comes first, so "Basic" (5 characters) fails against "Basic " (6) without a
  // comparison.
  return text.size() >= prefix.size() && strings::EqualFold(text.substr(0, prefix.size()), prefix);
}

struct Credentials {
  std::string user;
  std::string password;
};

std::optional<Credentials> BasicCredentials(const http::Request& request) {
  const std::string header = request.header.Get("Authorization");
  constexpr std::string_view kPrefix = "Basic ";
  if (!StartsWithFold(header, kPrefix)) return std::nullopt;
  auto [decoded, err] =
      crypto::Base64Decode(crypto::StdEncoding, std::string_view(header).substr(kPrefix.size()));
  if (err) return std::nullopt;
  // Splitting at the first colon lets a password hold colons: "ann:a:b" gives user "ann" and
  // password "a:b". Text without a colon counts as no credentials.
  size_t colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return Credentials{decoded.substr(0, colon), decoded.substr(colon + 1)};
}

AuthResult Apply(const std::string& token, const TokenAuthentication& authenticate) {
  auto [principal, err] = authenticate(token);
  return {true, std::move(principal), std::move(err), ""};
}

// A missing parameter and one with an empty value both give "", which the callers take as no
// token. Of repeated values the first counts.
std::string FirstQueryValue(const http::Request& request, std::string_view name) {
  std::vector<std::string> values = QueryValues(request.query, name);
  return values.empty() ? std::string() : std::move(values.front());
}

}  // namespace

Authenticator BasicAuth(UserPassAuthentication authenticate, std::string realm) {
  std::string challenge = "Basic realm=\"" + realm + "\"";
  return [authenticate = std::move(authenticate), challenge = std::move(challenge)](
             const Context&, const http::Request& request) {
    std::optional<Credentials> credentials = BasicCredentials(request);
    if (!credentials) return AuthResult{false, nullptr, {}, challenge};
    auto [principal, err] = authenticate(credentials->user, credentials->password);
    // A refusal still applies, unlike missing credentials, but both results carry the challenge.
    if (err) return AuthResult{true, nullptr, std::move(err), challenge};
    return AuthResult{true, std::move(principal), {}, ""};
  };
}

Authenticator APIKeyAuth(std::string name, std::string in, TokenAuthentication authenticate) {
  // Any value other than "query" selects the header.
  const bool inQuery = in == "query";
  return [name = std::move(name), inQuery, authenticate = std::move(authenticate)](
             const Context&, const http::Request& request) {
    std::string token = inQuery ? FirstQueryValue(request, name) : request.header.Get(name);
    if (token.empty()) return AuthResult{};
    return Apply(token, authenticate);
  };
}

Authenticator BearerAuth(TokenAuthentication authenticate) {
  return [authenticate = std::move(authenticate)](const Context&, const http::Request& request) {
    const std::string header = request.header.Get("Authorization");
    constexpr std::string_view kPrefix = "Bearer ";
    // A Bearer header wins over the query parameter even when nothing follows the prefix: the
    // token is then empty and the scheme is skipped.
    std::string token = StartsWithFold(header, kPrefix) ? header.substr(kPrefix.size())
                                                        : FirstQueryValue(request, "access_token");
    if (token.empty()) return AuthResult{};
    return Apply(token, authenticate);
  };
}

AuthorizerFunc AllowAll() {
  return [](const Context&, const http::Request&, const PrincipalPtr&) { return Error(); };
}

}  // namespace peldor::base::openapi::server
