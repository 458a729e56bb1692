/*
 * Turns plain JSON into a JSON-RPC invocation and the typed answer back into plain JSON.
 * Credentials live in the connector's security context: the Use methods replace it, and Call goes
 * out with whatever was set last. OpenSession builds on both, calling with the bearer token first
 * and then switching to the session id it received. Local failures come back as an error, while an
 * error answered by the operation is a normal value with its name filled in.
 */
#include "tools/dwix_client.h"

#include <cstdlib>
#include <utility>

#include "base/json/parse.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/security/scheme_ids.h"

namespace peldor::tools {
namespace {

namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace security = dwixruntime::security;
using dwixruntime::data::serializers::cleanjson::DataValueToJsonEncoder;
using dwixruntime::data::serializers::cleanjson::JsonToDataValueDecoder;

base::reflect::Any Text(std::string text) {
  base::reflect::Any any;
  any.Set(base::reflect::TypeOf<std::string>(), std::make_shared<std::string>(std::move(text)));
  return any;
}

// The context is a set of named properties: schemeId says which scheme applies, and key names the
// property that holds the credential, samlToken or sessionId.
std::shared_ptr<core::SecurityContext> Scheme(std::string_view scheme, std::string key,
                                              std::string value) {
  auto sc = core::NewSecurityContextImpl();
  sc->SetProperty("schemeId", Text(std::string(scheme)));
  sc->SetProperty(std::move(key), Text(std::move(value)));
  return sc;
}

std::shared_ptr<base::http::Client> HttpClient() {
  base::http::ClientConfig config;
  // Proxy variables in the environment are ignored, so calls go straight to the given URL.
  config.proxy_from_environment = false;
  return base::http::NewClient(config);
}

}  // namespace

std::string DefaultApiUrl() {
  const char* port = std::getenv("JRPC_PORT");
  // An empty variable counts as unset, since it would give a URL without a port number.
  if (port == nullptr || *port == '\0') return "";
  return std::string("http://127.0.0.1:") + port + "/";
}

// The connector is built from a reference to the client that http_ owns, so http_ must stay
// declared before connector_.
DwixClient::DwixClient(const std::string& url)
    : http_(HttpClient()),
      connector_(dwixruntime::protocol::client::NewJsonRpcConnector(url, *http_)) {}

void DwixClient::UseBearer(std::string token) {
  connector_->SetSecurityContext(
      Scheme(security::SAML_BEARER_SCHEME_ID, "samlToken", std::move(token)));
}

void DwixClient::UseSession(std::string id) {
  connector_->SetSecurityContext(Scheme(security::SESSION_SCHEME_ID, "sessionId", std::move(id)));
}

void DwixClient::UseNoScheme() { connector_->SetSecurityContext(nullptr); }

base::Result<std::string> DwixClient::OpenSession(std::string token) {
  // On failure the bearer token stays in use for later calls; only a parsed id replaces it.
  UseBearer(std::move(token));
  auto [answer, err] = Call("com.tuvora.kivra.session", "create", "{}");
  if (err) return {"", err};
  if (!answer.error.empty()) return {"", base::Error::New(answer.error + " " + answer.json)};
  auto [id, perr] = base::json::Parse(answer.json);
  // The answer must be a JSON string; parsing strips its quotes and leaves the bare id.
  if (perr || !id.IsString()) return {"", base::Error::New("no session id in " + answer.json)};
  UseSession(std::string(id.text()));
  return {std::string(id.text()), {}};
}

base::Result<DwixAnswer> DwixClient::Call(const std::string& service, const std::string& operation,
                                          const std::string& input) {
  auto [json, perr] = base::json::Parse(input);
  if (perr) return {{}, base::Error::New("the input is no JSON: " + perr.Text())};
  auto [value, derr] = JsonToDataValueDecoder().Decode(json);
  if (derr) return {{}, base::Error::New("the input cannot be read: " + derr.Text())};
  // Valid JSON is not enough: 5 or true parses, but the input has to be a structure of named
  // fields.
  if (data::ValueAs<data::StructValue>(value) == nullptr) {
    return {{}, base::Error::New("the input must be a JSON object")};
  }
  const core::MethodResult result = connector_->GetApiProvider()->Invoke(
      service, operation, value, connector_->NewExecutionContext());

  const DataValueToJsonEncoder encoder;
  if (const auto& error = result.Error()) {
    auto [fields, eerr] = encoder.Encode(error);
    if (eerr) return {{}, base::Error::New("the error answer cannot be written: " + eerr.Text())};
    return {{error->Name(), std::move(fields)}, {}};
  }
  if (result.Output() == nullptr) return {{"", "null"}, {}};
  auto [output, oerr] = encoder.Encode(result.Output());
  if (oerr) return {{}, base::Error::New("the result cannot be written: " + oerr.Text())};
  return {{"", std::move(output)}, {}};
}

}  // namespace peldor::tools
