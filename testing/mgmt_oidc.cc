/*
 * Answers the token-exchange and key-set requests and signs tokens with the private key whose
 * certificate the key set publishes, so a token verifies against the key set until the next
 * rotation. Requests enter through Serve, which picks the handler by path; the handler records the
 * request and then either gives a preset reply or builds one from the current user, domain and
 * key. One mutex guards this state. The exchange path also lies under "/rest/", where
 * MgmtRest::Serve has an answer for any path, so a dispatcher must ask this class before that one.
 */
#include "testing/mgmt_oidc.h"

#include <chrono>
#include <cstdint>

#include "base/crypto/base64.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "testing/jwt_mint.h"
#include "testing/mgmt_replies.h"

namespace peldor::testing {
namespace {

constexpr std::string_view kExchangePath = "/rest/saltrim/tokenservice/token-exchange";
constexpr std::string_view kJwksPrefix = "/openidconnect/jwks/";

// Strings are taken without quotes and other values as their JSON, so the number 5 and the string
// "5" are both recorded as the text 5.
std::string Text(const base::json::Value& v) {
  return v.IsString() ? v.text() : base::json::Write(v);
}

LeafOptions RSALeaf() {
  LeafOptions options;
  options.rsa = true;
  options.common_name = "oidc signing";
  return options;
}

}  // namespace

// The first certificate is issued by ca_, so ca_ must stay declared before current_ in the class:
// members are initialized in declaration order.
MgmtOidc::MgmtOidc(const MgmtRest& rest)
    : rest_(rest), ca_(std::make_unique<TestCa>("oidc ca")), current_(ca_->Issue(RSALeaf())) {}

MgmtOidc::~MgmtOidc() = default;

// The method is not looked at here, so a request with the wrong one still reaches its handler and
// is recorded.
std::optional<SoapReply> MgmtOidc::Serve(const SoapRequest& req) {
  if (req.path == kExchangePath) return Exchange(req);
  if (req.path.starts_with(kJwksPrefix)) return Jwks(req);
  return std::nullopt;
}

// Checks run in a fixed order: method, session, preset reply, preset token, and last a freshly
// signed token. A preset reply therefore never hides a 405 or a 401.
SoapReply MgmtOidc::Exchange(const SoapRequest& req) {
  TokenExchangeRequest recorded{req, {}};
  auto [body, err] = base::json::Parse(req.body);
  // A body that does not parse, or has no "spec", leaves the recorded list empty; it does not by
  // itself refuse the exchange.
  if (const base::json::Value* spec = err ? nullptr : body.Find("spec")) {
    for (const auto& [key, value] : spec->members()) recorded.spec.emplace_back(key, Text(value));
  }
  std::lock_guard lock(mu_);
  // Recording comes before the checks so that refused exchanges show up in Exchanges() too.
  exchanges_.push_back(std::move(recorded));
  if (req.method != "POST") return MgmtJson(405, "{}");
  // ValidSession takes the mutex of MgmtRest while this one is held. Code that holds the MgmtRest
  // mutex must not call into this class, or the two could deadlock.
  if (!rest_.ValidSession(req)) return MgmtJson(401, R"({"error_type":"UNAUTHENTICATED"})");
  if (exchange_reply_) return *exchange_reply_;
  std::string jwt;
  if (access_token_) {
    jwt = *access_token_;
  } else {
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    base::json::Value groups = base::json::Value::Array();
    for (const std::string& g : groups_) groups.Push(base::json::Value::String(g));
    base::json::Value claims = base::json::Value::Object();
    claims.Set("sub", base::json::Value::String(sub_));
    claims.Set("group_names", std::move(groups));
    // "exp" counts seconds since the epoch: at 1000 the token expires at 4600.
    claims.Set("exp", base::json::Value::Number(std::to_string(now + 3600)));
    // Signs with current_ directly because Mint goes through Current(), which would lock the
    // already held, non-recursive mutex again.
    jwt = MintJWT("RS256", base::json::Write(claims), current_.key_pem);
  }
  base::json::Value token = base::json::Value::Object();
  token.Set("access_token", base::json::Value::String(std::move(jwt)));
  base::json::Value answer = base::json::Value::Object();
  answer.Set("value", std::move(token));
  return MgmtJson(200, base::json::Write(answer));
}

// Unlike in Exchange, the preset reply comes first here, so it also answers wrong methods and
// unknown domains.
SoapReply MgmtOidc::Jwks(const SoapRequest& req) {
  std::lock_guard lock(mu_);
  jwks_requests_.push_back(req);
  if (jwks_reply_) return *jwks_reply_;
  if (req.method != "GET") return MgmtJson(405, "{}");
  // All that follows the prefix must equal the domain exactly; "saltrim.local/" with a trailing
  // slash gets 404.
  if (req.path.substr(kJwksPrefix.size()) != domain_)
    return MgmtJson(404, R"({"error":"not found"})");
  base::json::Value x5c = base::json::Value::Array();
  // "x5c" entries use the standard base64 alphabet with padding, not the URL-safe one used
  // elsewhere in JWTs.
  x5c.Push(base::json::Value::String(
      base::crypto::Base64Encode(base::crypto::StdEncoding, current_.der)));
  base::json::Value key = base::json::Value::Object();
  key.Set("kty", base::json::Value::String("RSA"));
  key.Set("x5c", std::move(x5c));
  base::json::Value keys = base::json::Value::Array();
  keys.Push(std::move(key));
  base::json::Value answer = base::json::Value::Object();
  answer.Set("keys", std::move(keys));
  return MgmtJson(200, base::json::Write(answer));
}

void MgmtOidc::SetUser(std::string sub, std::vector<std::string> groups) {
  std::lock_guard lock(mu_);
  sub_ = std::move(sub);
  groups_ = std::move(groups);
}

void MgmtOidc::SetAccessToken(std::optional<std::string> jwt) {
  std::lock_guard lock(mu_);
  access_token_ = std::move(jwt);
}

void MgmtOidc::SetExchangeReply(std::optional<SoapReply> reply) {
  std::lock_guard lock(mu_);
  exchange_reply_ = std::move(reply);
}

// Gives a copy made under the lock, so the result stays as it is while further requests are
// recorded.
std::vector<TokenExchangeRequest> MgmtOidc::Exchanges() const {
  std::lock_guard lock(mu_);
  return exchanges_;
}

void MgmtOidc::SetDomain(std::string domain) {
  std::lock_guard lock(mu_);
  domain_ = std::move(domain);
}

// The authority stays the same, so a client that trusts it accepts the new certificate as well,
// but tokens signed before the call no longer match the published key.
IssuedCert MgmtOidc::Rotate(LeafOptions options) {
  std::lock_guard lock(mu_);
  current_ = ca_->Issue(options);
  return current_;
}

IssuedCert MgmtOidc::Rotate() { return Rotate(RSALeaf()); }

IssuedCert MgmtOidc::Current() const {
  std::lock_guard lock(mu_);
  return current_;
}

// Current() hands over a copy of the key, so signing runs without the lock and a rotation
// meanwhile does not affect this token.
std::string MgmtOidc::Mint(std::string_view alg, std::string_view claims_json) const {
  return MintJWT(alg, claims_json, Current().key_pem);
}

void MgmtOidc::SetJwksReply(std::optional<SoapReply> reply) {
  std::lock_guard lock(mu_);
  jwks_reply_ = std::move(reply);
}

std::vector<SoapRequest> MgmtOidc::JwksRequests() const {
  std::lock_guard lock(mu_);
  return jwks_requests_;
}

}  // namespace peldor::testing
