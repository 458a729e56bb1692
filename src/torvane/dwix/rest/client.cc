/*
 * Sends REST requests through an existing SOAP client and keeps the session id that ties them
 * together. Do adds the headers and an optional signature, hands the request to the SOAP client,
 * and handleAnswer turns the status and body into an error or the caller's result. Login stores
 * the id it receives; Do and the transfer methods then send it as a header, and the saved JSON
 * form carries it along. The id is read and written here only through SessionID, which holds the
 * lock.
 */
#include "torvane/dwix/rest/client.h"

#include <boost/url/parse.hpp>
#include <utility>

#include "base/crypto/base64.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/raw_message.h"
#include "base/strings/strings.h"

namespace peldor::torvane::dwix::rest {
namespace {

inline constexpr base::ContextKey<std::shared_ptr<const Signer>> kSignerKey{"rest request signer"};

// Adapts an sts signer to this module's Signer interface and shares ownership, so the signer lives
// while a context carries it.
class tokenSigner final : public Signer {
 public:
  explicit tokenSigner(std::shared_ptr<const sts::Signer> signer) : signer_(std::move(signer)) {}
  base::Error SignRequest(base::http::ClientRequest& request) const override {
    return signer_->SignRequest(request);
  }

 private:
  std::shared_ptr<const sts::Signer> signer_;
};

struct marshaledClient {
  base::json::RawMessage SoapClient;
  std::string SessionID;
};
PELDOR_RECORD(marshaledClient, "rest", PELDOR_FIELD(SoapClient, ""), PELDOR_FIELD(SessionID, ""))

// The wrapper of every answer under the "/rest" root: {"value": <result>}.
struct valueWrapper {
  base::json::RawMessage Value;
};
PELDOR_RECORD(valueWrapper, "rest", PELDOR_FIELD(Value, R"(json:"value")"))

bool underAPIRoot(const std::string& url) {
  // Tests the path alone, whatever the host; a URL that does not parse counts as not under the
  // root.
  auto parsed = boost::urls::parse_uri_reference(url);
  return parsed && parsed->path().starts_with(kAPIRoot);
}

base::Error decodeResult(const base::http::ClientResponse& answer, bool direct,
                         base::reflect::Value result) {
  // With `direct` the whole body is the result; otherwise {"value": 5} gives 5.
  if (direct) return base::json::Unmarshal(answer.body, result);
  valueWrapper wrapper;
  if (base::Error err = base::json::Unmarshal(answer.body, wrapper)) return err;
  // An answer without a value is a success and leaves `result` untouched.
  if (wrapper.Value.value.empty()) return {};
  return base::json::Unmarshal(wrapper.Value.value, result);
}

base::Error handleAnswer(const base::http::ClientResponse& answer, const std::string& method,
                         const std::string& url, const Destination& result) {
  switch (answer.status) {
    case 200:
    case 201:
    case 204:
      break;
    // A 400 puts the trimmed body into the text and attaches no statusError, unlike the default
    // case, whose payload Session relies on to recognise a 401.
    case 400:
      return base::Error::New(
          answer.status_text + ": " +
          std::string(base::strings::Trim(answer.body, base::strings::kAsciiSpace)));
    default:
      return base::Error::WithPayload(method + " " + url + ": " + answer.status_text,
                                      statusError{method, url, answer.status, answer.status_text});
  }
  if (std::holds_alternative<std::monostate>(result)) return {};
  // A writer gets the raw body, with any "value" wrapper still in place.
  if (base::io::Writer* const* writer = std::get_if<base::io::Writer*>(&result)) {
    return (*writer)->Write(answer.body);
  }
  return decodeResult(answer, underAPIRoot(url), std::get<base::reflect::Value>(result));
}

}  // namespace

std::shared_ptr<const Signer> TokenSigner(std::shared_ptr<const sts::Signer> signer) {
  return std::make_shared<tokenSigner>(std::move(signer));
}

base::Context WithSigner(const base::Context& ctx, std::shared_ptr<const Signer> signer) {
  return base::WithValue(ctx, kSignerKey, std::move(signer));
}

std::string Client::SessionID(std::optional<std::string> id) {
  std::lock_guard lock(mu);
  // An empty string clears the id, while no value only reads it. The result is a copy made under
  // the lock.
  if (id) sessionID = std::move(*id);
  return sessionID;
}

base::Result<std::string> Client::MarshalJSON() {
  auto [web, err] = Client_->MarshalJSON();
  if (err) return {"", err};
  marshaledClient saved{base::json::RawMessage(std::move(web)), SessionID()};
  return base::json::Marshal(saved);
}

base::Error Client::UnmarshalJSON(std::string_view data, dal25::soap::ClientOptions options) {
  marshaledClient saved;
  if (base::Error err = base::json::Unmarshal(data, saved)) return err;
  auto [web, err] = dal25::soap::Client::UnmarshalJSON(saved.SoapClient.value, std::move(options));
  if (err) return err;
  // Assigned only after both parts have been read, so bad input leaves this client unchanged.
  Client_ = std::move(web);
  SessionID(std::move(saved.SessionID));
  return {};
}

rest::Resource Client::Resource(std::string_view path) const {
  boost::urls::url u = Client_->URL();
  // A path under kAPIRoot is used as it stands; others are placed under kRESTRoot. Both replace
  // the path of the SOAP client's URL.
  if (path.starts_with(kAPIRoot)) {
    u.set_path(path);
  } else {
    u.set_path(std::string(kRESTRoot) + std::string(path));
  }
  return rest::Resource(std::move(u));
}

base::Error Client::Do(const base::Context& ctx, HTTPRequest request, Destination result) {
  base::http::ClientRequest& http = request.http;
  if (http.method == "POST" || http.method == "PATCH") {
    http.header.Set("Content-Type", "application/json");
  }
  http.header.Set("Accept", "application/json");
  if (std::string id = SessionID(); !id.empty()) http.header.Set(kSessionHeader, id);
  // Signing comes after the headers are set so that the signer sees them.
  if (const auto* signer = ctx.Value(kSignerKey); signer != nullptr && *signer) {
    if (base::Error err = (*signer)->SignRequest(http)) return err;
  }
  // Copied because `http` is moved into the call below while the answer handler still needs both.
  const std::string method = http.method;
  const std::string url = http.url;
  return Client_->Do(ctx, std::move(http), [&](base::http::ClientResponse& answer) {
    return handleAnswer(answer, method, url, result);
  });
}

base::Error Client::Login(const base::Context& ctx, const std::optional<sts::Userinfo>& user) {
  HTTPRequest request = Resource(kSessionPath).Request("POST");
  request.http.header.Set("tuvora-use-header-authn", "true");
  // Without a password no Authorization header is set here, which leaves the identity to a signer
  // in `ctx`. With user "a" and password "b", "a:b" becomes "Basic YTpi".
  if (user && user->Password) {
    const std::string credentials = user->Username + ":" + *user->Password;
    request.http.header.Set(
        "Authorization",
        "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding, credentials));
  }
  std::string id;
  // The id is stored only on success, so a failed login keeps the former one.
  if (base::Error err = Do(ctx, std::move(request), base::reflect::Value::Of(id))) return err;
  SessionID(std::move(id));
  return {};
}

base::Result<std::optional<rest::Session>> Client::Session(const base::Context& ctx) {
  rest::Session session;
  base::Error err = Do(ctx, Resource(kSessionPath).WithAction("get").Request("POST"),
                       base::reflect::Value::Of(session));
  if (!err) return {std::move(session), {}};
  // A 401 means no session and is reported as an empty result; other failures stay errors.
  if (const auto* status = err.As<statusError>(); status != nullptr && status->StatusCode == 401) {
    return {std::nullopt, {}};
  }
  return {std::nullopt, err};
}

base::Error Client::Logout(const base::Context& ctx) {
  return Do(ctx, Resource(kSessionPath).Request("DELETE"));
}

std::map<std::string, std::string> Client::authHeaders(std::map<std::string, std::string> headers) {
  // A session header set by the caller wins over the stored id.
  if (headers.contains(std::string(kSessionHeader))) return headers;
  headers[std::string(kSessionHeader)] = SessionID();
  return headers;
}

base::Result<dal25::soap::DownloadBody> Client::Download(const base::Context& ctx,
                                                         const boost::urls::url& u,
                                                         const dal25::soap::Download& param) {
  // `param` is const, so the header goes into a copy and the caller's headers stay as they were.
  dal25::soap::Download p = param;
  p.Headers = authHeaders(std::move(p.Headers));
  return Client_->Download(ctx, u, p);
}

base::Error Client::DownloadFile(const base::Context& ctx, std::string_view file,
                                 const boost::urls::url& u, const dal25::soap::Download& param) {
  dal25::soap::Download p = param;
  p.Headers = authHeaders(std::move(p.Headers));
  return Client_->DownloadFile(ctx, file, u, &p);
}

base::Error Client::Upload(const base::Context& ctx, base::io::Reader& f, const boost::urls::url& u,
                           const dal25::soap::Upload& param) {
  dal25::soap::Upload p = param;
  p.Headers = authHeaders(std::move(p.Headers));
  return Client_->Upload(ctx, f, u, p);
}

}  // namespace peldor::torvane::dwix::rest
