/*
 * Answers requests under "/rest/" by recording them, then trying a responder set for the path,
 * then the session resource, and last the services that need a session. A login is checked either
 * against the account or by rebuilding and verifying a "SIGN" token, and adds an entry to the
 * session table that later requests are checked against. One non-recursive mutex guards the state.
 * The handlers and checks lock it themselves, so they must be called without it held.
 */
#include "testing/mgmt_rest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/crypto/gzip.h"
#include "base/crypto/rsa.h"
#include "base/crypto/x509.h"
#include "base/json/parse.h"
#include "testing/mgmt_replies.h"

namespace peldor::testing {
namespace {

namespace crypto = base::crypto;

constexpr std::string_view kSessionPath = "/rest/com/tuvora/kivra/session";
constexpr std::string_view kPrivilegePath = "/rest/com/tuvora/kivra/authz/privilege";
constexpr std::string_view kSessionHeader = "tuvora-api-session-id";

SoapReply Unauthorized() { return MgmtJson(401, R"({"error_type":"UNAUTHENTICATED"})"); }

// Base64 in the standard alphabet, with or without padding.
bool DecodeBase64(std::string_view text, std::string& out) {
  // The unpadded form is tried first and the padded one second. `out` is written only on success.
  auto [raw, raw_err] = crypto::Base64Decode(crypto::RawStdEncoding, text);
  if (!raw_err) {
    out = std::move(raw);
    return true;
  }
  auto [padded, padded_err] = crypto::Base64Decode(crypto::StdEncoding, text);
  if (padded_err) return false;
  out = std::move(padded);
  return true;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The parameters of the "SIGN" fields, the token's pieces joined in order; false when the
// fields are not in that scheme's form.
bool SignParameters(const std::vector<std::string>& fields,
                    std::map<std::string, std::string>& params) {
  // Only the first field names the scheme; the following ones carry on its parameter list.
  if (fields.empty() || !fields.front().starts_with("SIGN ")) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string_view rest = fields[i];
    if (i == 0) rest.remove_prefix(5);
    bool first = true;
    while (!rest.empty()) {
      // Inside a field ", " must separate parameters. At the start of a field it is optional, so a
      // list may be split before or after its separator.
      if (!first) {
        if (!rest.starts_with(", ")) return false;
        rest.remove_prefix(2);
      } else if (rest.starts_with(", ")) {
        rest.remove_prefix(2);
      }
      first = false;
      std::size_t eq = rest.find("=\"");
      if (eq == std::string_view::npos) return false;
      // A value runs to the next quote with no escapes, which is enough for base64 and plain
      // names.
      std::size_t end = rest.find('"', eq + 2);
      if (end == std::string_view::npos) return false;
      std::string name(rest.substr(0, eq));
      std::string_view value = rest.substr(eq + 2, end - eq - 2);
      // Pieces of the token are joined: token="ab" in one field and token="cd" in the next give
      // "abcd". Any other name given twice refuses the login.
      if (name == "token") {
        params[name].append(value);
      } else if (!params.emplace(name, std::string(value)).second) {
        return false;
      }
      rest.remove_prefix(end + 1);
    }
  }
  return true;
}

// Host and port of a Host header: "h:p", "[v6]:p", "h".
std::pair<std::string, std::string> HostAndPort(std::string_view host) {
  std::string port;
  std::size_t colon = host.rfind(':');
  std::size_t bracket = host.rfind(']');
  // A colon starts a port only when it comes after the last bracket. In "[::1]" the last colon is
  // at index 2 and the bracket at 4, so the port stays empty; "[::1]:443" gives "::1" and "443".
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    port = std::string(host.substr(colon + 1));
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  std::string lower(host);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return {lower, port};
}

}  // namespace

MgmtRest::MgmtRest() = default;
MgmtRest::~MgmtRest() = default;

std::optional<SoapReply> MgmtRest::Serve(const SoapRequest& req) {
  if (!req.path.starts_with("/rest/")) return std::nullopt;
  SoapResponder responder;
  {
    // The lock ends with this block, before the responder or a handler runs. A responder may thus
    // call back into this object, and being a copy it outlives a ClearInjections on another
    // thread.
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    if (auto it = responders_.find(req.path); it != responders_.end()) responder = it->second;
  }
  if (responder) return responder(req);
  // Session requests come before the ValidSession check because a login has no session yet; Get
  // and Delete look up the session on their own.
  if (req.path == kSessionPath && req.method == "DELETE") return Delete(req);
  if (req.path == kSessionPath && req.method == "POST") {
    if (req.query == "~action=delete") return Delete(req);
    if (req.query == "~action=get") return Get(req);
    // Any other query, including an empty one, counts as a login.
    return Login(req);
  }
  if (!ValidSession(req)) return Unauthorized();
  if (req.path == kPrivilegePath && req.method == "POST" &&
      req.query == "~action=batch-has-privileges") {
    return Privileges(req);
  }
  return MgmtJson(200, "{\"value\":" + Quoted(req.path) + "}");
}

SoapReply MgmtRest::Login(const SoapRequest& req) {
  std::vector<std::string> fields = req.header.Values("Authorization");
  bool valid = false;
  std::string token;
  // A "SIGN" login opens its session for the fixed user name "token", which Get then reports.
  std::string user = "token";
  if (fields.size() == 1 && fields.front().starts_with("Basic ")) {
    valid = BasicLoginValid(std::string_view(fields.front()).substr(6));
    // Locked only after BasicLoginValid has returned, since that takes the same mutex. The block
    // releases it again before the lock further down.
    std::lock_guard lock(mu_);
    user = user_;
  } else {
    valid = SignLoginValid(req, token);
  }
  if (!valid) return Unauthorized();
  std::lock_guard lock(mu_);
  // The token is empty after a basic login, and SignLoginValid refuses an empty one, so only
  // accepted "SIGN" tokens are recorded.
  if (!token.empty()) tokens_.push_back(token);
  // Ids start at "kivra-session-1". DropSessions does not reset the counter, so a forgotten id is
  // not given out again.
  std::string id = "kivra-session-" + std::to_string(++next_session_);
  sessions_.emplace(id, std::move(user));
  return MgmtJson(200, "{\"value\":" + Quoted(id) + "}");
}

bool MgmtRest::BasicLoginValid(std::string_view credentials) const {
  auto [decoded, err] = crypto::Base64Decode(crypto::StdEncoding, credentials);
  if (err) return false;
  std::lock_guard lock(mu_);
  // Compares the joined text instead of splitting it, so a password may itself contain colons.
  return decoded == user_ + ":" + password_;
}

// Undoes the client's packing in reverse: join the pieces, decode base64, gunzip. `token` is set
// only when the login is accepted.
bool MgmtRest::SignLoginValid(const SoapRequest& req, std::string& token) const {
  std::map<std::string, std::string> params;
  if (!SignParameters(req.header.Values("Authorization"), params)) return false;
  if (!params.contains("token")) return false;
  std::string zipped;
  if (!DecodeBase64(params["token"], zipped)) return false;
  auto [text, text_err] = crypto::Gunzip(zipped, std::size_t{1} << 20);
  if (text_err || text.empty()) return false;
  // A token alone is a bearer login. Any additional parameter requires the full signature set, so
  // a token from AcceptBearerToken sent with just a nonce is refused.
  if (params.size() == 1) {
    std::lock_guard lock(mu_);
    if (!bearer_tokens_.contains(text)) return false;
  } else if (!SignatureValid(req, params)) {
    return false;
  }
  token = std::move(text);
  return true;
}

// Checks the cheap parts first: the parameters present, the algorithm, and the body hash against
// the body received. Only then is the signature tried over each accepted form of the signed text.
bool MgmtRest::SignatureValid(const SoapRequest& req,
                              std::map<std::string, std::string>& params) const {
  for (const char* name : {"nonce", "bodyhash", "signature_alg", "signature"}) {
    if (!params.contains(name)) return false;
  }
  if (params["signature_alg"] != "RSA-SHA256") return false;
  const crypto::SHA256Digest body_hash = crypto::SHA256(req.body);
  std::string claimed_hash;
  // The hash is compared as raw bytes with an explicit length, because a digest may contain zero
  // bytes.
  if (!DecodeBase64(params["bodyhash"], claimed_hash) ||
      claimed_hash !=
          std::string_view(reinterpret_cast<const char*>(body_hash.data()), body_hash.size())) {
    return false;
  }
  std::string signature;
  if (!DecodeBase64(params["signature"], signature)) return false;
  std::shared_ptr<void> key;
  {
    std::lock_guard lock(mu_);
    // Sharing ownership keeps the key alive through the verification even if SetSolutionUser
    // replaces it meanwhile.
    key = solution_key_;
  }
  if (!key) return false;

  auto [host, port] = HostAndPort(req.header.Get("Host"));
  const std::string with_query = req.query.empty() ? req.path : req.path + "?" + req.query;
  // One client signs the path with its query and an absent port as empty, the other the path
  // alone and an absent port as "80".
  for (const auto& [uri, signed_port] :
       {std::pair{with_query, port}, std::pair{req.path, port.empty() ? "80" : port}}) {
    // For a POST to /rest/x on host h without a port, the first form reads nonce, POST, /rest/x, h
    // and an empty line, and the second has 80 in place of the empty line. The last line is the
    // raw digest, not its base64, and it too ends in a newline.
    std::string signed_text =
        params["nonce"] + "\n" + req.method + "\n" + uri + "\n" + host + "\n" + signed_port + "\n";
    signed_text.append(reinterpret_cast<const char*>(body_hash.data()), body_hash.size());
    signed_text += "\n";
    // The verifier returns an error, so a false result means that the signature matches.
    if (!crypto::VerifyPKCS1v15SHA256(static_cast<EVP_PKEY*>(key.get()), signed_text, signature)) {
      return true;
    }
  }
  return false;
}

// The user is the one stored at login, so a later SetAccount does not change it; both times are
// constants.
SoapReply MgmtRest::Get(const SoapRequest& req) {
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.header.Get(kSessionHeader));
  if (session == sessions_.end()) return Unauthorized();
  return MgmtJson(200, "{\"value\":{\"user\":" + Quoted(session->second) +
                           ",\"created_time\":\"2024-05-01T12:00:00Z\","
                           "\"last_accessed_time\":\"2024-05-01T12:00:00Z\"}}");
}

SoapReply MgmtRest::Delete(const SoapRequest& req) {
  std::lock_guard lock(mu_);
  // Erasing reports how many entries went, so one lookup both deletes the session and detects an
  // unknown id. Deleting twice gives 401 the second time.
  if (sessions_.erase(req.header.Get(kSessionHeader)) == 0) return Unauthorized();
  return MgmtJson(200, "");
}

// Answers by position: the n-th boolean belongs to the n-th id, repeated ids included. A user
// without grants gets false for each id, and an empty id list gives an empty array.
SoapReply MgmtRest::Privileges(const SoapRequest& req) {
  auto [doc, err] = base::json::Parse(req.body);
  const base::json::Value* spec = err ? nullptr : doc.Find("query_spec");
  const base::json::Value* user = spec != nullptr ? spec->Find("user_name") : nullptr;
  const base::json::Value* ids = err ? nullptr : doc.Find("privilege_ids");
  if (user == nullptr || !user->IsString() || ids == nullptr || !ids->IsArray()) {
    return MgmtJson(400, R"({"error_type":"INVALID_ARGUMENT"})");
  }
  std::string values;
  // Held to the end because `held` points into grants_, which Grant may change from another
  // thread.
  std::lock_guard lock(mu_);
  auto held = grants_.find(user->text());
  for (const base::json::Value& id : ids->items()) {
    bool granted = held != grants_.end() && held->second.contains(id.text());
    values += std::string(values.empty() ? "" : ",") + (granted ? "true" : "false");
  }
  return MgmtJson(200, "{\"value\":[" + values + "]}");
}

void MgmtRest::SetAccount(std::string user, std::string password) {
  std::lock_guard lock(mu_);
  user_ = std::move(user);
  password_ = std::move(password);
}

// The key comes from the first certificate in the text. When the text cannot be read, the null key
// replaces the earlier one and signed logins are refused.
void MgmtRest::SetSolutionUser(std::string_view cert_pem) {
  std::shared_ptr<void> key;
  if (auto [ders, err] = crypto::CertificatesFromPEM(cert_pem); !err) {
    if (auto [pub, pub_err] = crypto::PublicKeyFromCertificate(ders.front()); !pub_err) key = pub;
  }
  std::lock_guard lock(mu_);
  solution_key_ = std::move(key);
}

void MgmtRest::DropSessions() {
  std::lock_guard lock(mu_);
  sessions_.clear();
}

std::set<std::string> MgmtRest::Sessions() const {
  std::lock_guard lock(mu_);
  std::set<std::string> ids;
  for (const auto& [id, user] : sessions_) ids.insert(id);
  return ids;
}

// The token is the text after gunzipping, not the encoded form in the header, because that is what
// SignLoginValid looks up.
void MgmtRest::AcceptBearerToken(std::string token) {
  std::lock_guard lock(mu_);
  bearer_tokens_.insert(std::move(token));
}

void MgmtRest::Grant(std::string user, std::string privilege, bool granted) {
  std::lock_guard lock(mu_);
  if (granted) {
    grants_[std::move(user)].insert(std::move(privilege));
  } else if (auto it = grants_.find(user); it != grants_.end()) {
    it->second.erase(privilege);
  }
}

void MgmtRest::Inject(std::string path, SoapReply reply) {
  Respond(std::move(path), [reply = std::move(reply)](const SoapRequest&) { return reply; });
}

// The key is the path without its query, so one responder answers all methods and queries of that
// path. A second call for the path replaces the first.
void MgmtRest::Respond(std::string path, SoapResponder responder) {
  std::lock_guard lock(mu_);
  responders_[std::move(path)] = std::move(responder);
}

void MgmtRest::ClearInjections() {
  std::lock_guard lock(mu_);
  responders_.clear();
}

// Takes the lock itself, so it must not be called from a method that already holds it.
bool MgmtRest::ValidSession(const SoapRequest& req) const {
  std::string id = req.header.Get(kSessionHeader);
  std::lock_guard lock(mu_);
  return !id.empty() && sessions_.contains(id);
}

// The path is compared exactly and without the query. Refused requests and those a responder
// answered are included.
std::vector<SoapRequest> MgmtRest::Requests(std::string_view path) const {
  std::lock_guard lock(mu_);
  std::vector<SoapRequest> out;
  for (const SoapRequest& r : requests_) {
    if (path.empty() || r.path == path) out.push_back(r);
  }
  return out;
}

std::vector<std::string> MgmtRest::Tokens() const {
  std::lock_guard lock(mu_);
  return tokens_;
}

}  // namespace peldor::testing
