/*
 * Holds the replaceable parts of the REST server and gives the server layer the routes,
 * authenticators, authorizer and codecs made from them. The constructor fills the handler and
 * authentication fields with defaults that answer "not implemented", and the owner then replaces
 * those it supports. Handlers must be in place before the first Init(), Serve() or HandlerFor(),
 * because that call copies them into the route map for good. Authentication functions are instead
 * looked up on each request.
 */
#include "rest/restapi/operations/peldor_api.h"

#include <cctype>

#include "auth/rest/api_errors.h"
#include "rest/restapi/operations/operation_table.h"

namespace peldor::rest::restapi::operations {
namespace {

// Picks a codec for each requested media type by exact text. The custom map is consulted second,
// so a registered codec also replaces the built-in one for JSON; a type with neither gets no
// entry.
template <class Codec>
std::map<std::string, Codec> CodecsFor(const std::vector<std::string>& mediaTypes,
                                       const Codec& json,
                                       const std::map<std::string, Codec>& custom) {
  std::map<std::string, Codec> out;
  for (const std::string& type : mediaTypes) {
    if (type == server::kJSONMime) out[type] = json;
    if (auto it = custom.find(type); it != custom.end()) out[type] = it->second;
  }
  return out;
}

// Passes value and error on together, giving up only the principal's static type, which
// Authorizer() restores with a cast.
base::Result<server::PrincipalPtr> Erased(base::Result<auth::rest::PrincipalPtr> result) {
  return {std::move(result.value), std::move(result.err)};
}

// What a scheme whose function is missing answers: the caller cannot be told apart from one
// without credentials.
base::Result<server::PrincipalPtr> Refused() {
  return {nullptr, server::Unauthenticated("invalid credentials")};
}

// A default for any authentication function type F. As it is not empty, callers get the "not
// implemented" error and not the one from Refused().
template <class F>
F NotYet(std::string text) {
  return [text](const auto&...) {
    return base::Result<auth::rest::PrincipalPtr>{nullptr, server::NotImplemented(text)};
  };
}

}  // namespace

PeldorAPI::PeldorAPI(std::shared_ptr<const server::Document> document)
    : spec(std::move(document)),
      BasicAuthenticator(
          [](server::UserPassAuthentication f) { return server::BasicAuth(std::move(f)); }),
      APIKeyAuthenticator([](std::string name, std::string in, server::TokenAuthentication f) {
        return server::APIKeyAuth(std::move(name), std::move(in), std::move(f));
      }),
      BearerAuthenticator(
          [](server::TokenAuthentication f) { return server::BearerAuth(std::move(f)); }),
      BasicAuth(
          NotYet<auth::rest::BasicAuthFunc>("basic auth  (Basic) has not yet been implemented")),
      SAMLTokenAuth(NotYet<auth::rest::TokenAuthFunc>(
          "api key auth (SAMLToken) Authorization from header param [Authorization] has not yet "
          "been implemented")),
      SessionIDAuth(NotYet<auth::rest::TokenAuthFunc>(
          "api key auth (SessionID) tuvora-saltrim-api-session-id from header param "
          "[tuvora-saltrim-api-session-id] has not yet been implemented")),
      APIAuthorizer([](const auth::rest::Request&, const auth::rest::PrincipalPtr&) {
        return base::Error();
      }) {
  // Leaves no handler field empty, so Validate() reports a handler only if it was cleared later,
  // not if it still has its default.
  for (const OperationEntry& entry : Operations()) entry.setDefault(*this);
}

std::shared_ptr<PeldorAPI> NewPeldorAPI(std::shared_ptr<const server::Document> spec) {
  return std::make_shared<PeldorAPI>(std::move(spec));
}

// Const because HandlerFor() may trigger it. Keys are the table's method and path template, as in
// handlers_["GET"]["/counters/{cid}"].
void PeldorAPI::initHandlerCache() const {
  for (const OperationEntry& entry : Operations()) {
    handlers_[std::string(entry.method)][std::string(entry.path)] = entry.make(*this);
  }
}

void PeldorAPI::Init() {
  std::call_once(handlersBuilt_, [this] { initHandlerCache(); });
}

// Created on first use without a lock, unlike the route map, so the first call must not overlap
// with another.
const server::APIContext& PeldorAPI::Context() {
  if (!context_) context_ = std::make_unique<server::APIContext>(spec, *this);
  return *context_;
}

// A set Middleware takes over completely: it receives the builder, and the context's own handler
// is not built here.
base::Result<base::http::Handler> PeldorAPI::Serve(server::APIContext::Builder builder) {
  Init();
  if (Middleware) return Middleware(std::move(builder));
  return Context().APIHandler(std::move(builder));
}

// Accepts the method in any case, but the path must be the template itself: "get" with
// "/counters/{cid}" finds the handler, while "/counters/42" gives nullopt. Shares its once-flag
// with Init(), so either may come first.
std::optional<server::OperationHandler> PeldorAPI::HandlerFor(std::string_view method,
                                                              std::string_view path) const {
  std::call_once(handlersBuilt_, [this] { initHandlerCache(); });
  std::string upper(method);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (path == "/") path = "";
  auto byMethod = handlers_.find(upper);
  if (byMethod == handlers_.end()) return std::nullopt;
  auto found = byMethod->second.find(std::string(path));
  if (found == byMethod->second.end()) return std::nullopt;
  return found->second;
}

// The returned authenticators keep `this`, so the object must outlive them. Schemes with other
// names get no entry.
std::map<std::string, server::Authenticator> PeldorAPI::AuthenticatorsFor(
    const std::map<std::string, server::SecurityScheme>& schemes) const {
  std::map<std::string, server::Authenticator> out;
  for (const auto& [name, scheme] : schemes) {
    // The functions are read on every request, so one installed later takes effect.
    if (name == "Basic") {
      out[name] = BasicAuthenticator([this](const std::string& user, const std::string& password) {
        return BasicAuth ? Erased(BasicAuth(user, password)) : Refused();
      });
    } else if (name == "SAMLToken") {
      out[name] = APIKeyAuthenticator(scheme.name, scheme.in, [this](const std::string& token) {
        return SAMLTokenAuth ? Erased(SAMLTokenAuth(token)) : Refused();
      });
    } else if (name == "SessionID") {
      out[name] = APIKeyAuthenticator(scheme.name, scheme.in, [this](const std::string& token) {
        return SessionIDAuth ? Erased(SessionIDAuth(token)) : Refused();
      });
    }
  }
  return out;
}

// Copies APIAuthorizer now, so replacing the field later does not affect a function already handed
// out. An empty one refuses every request.
server::AuthorizerFunc PeldorAPI::Authorizer() const {
  return [authorize = APIAuthorizer](const base::Context& ctx, const base::http::Request& request,
                                     const server::PrincipalPtr& principal) {
    if (!authorize) return auth::rest::AuthorizationFailed();
    // Every authenticator of this object yields an auth::Principal.
    return authorize(auth::rest::Request{ctx, request.method, request.target, request.header},
                     std::static_pointer_cast<const auth::Principal>(principal));
  };
}

std::map<std::string, server::Consumer> PeldorAPI::ConsumersFor(
    const std::vector<std::string>& mediaTypes) const {
  return CodecsFor(mediaTypes, JSONConsumer, customConsumers);
}

std::map<std::string, server::Producer> PeldorAPI::ProducersFor(
    const std::vector<std::string>& mediaTypes) const {
  return CodecsFor(mediaTypes, JSONProducer, customProducers);
}

// Replaces an earlier consumer for the same type; maps already returned by ConsumersFor() stay as
// they were.
void PeldorAPI::RegisterConsumer(std::string mediaType, server::Consumer consumer) {
  customConsumers[std::move(mediaType)] = std::move(consumer);
}

void PeldorAPI::RegisterProducer(std::string mediaType, server::Producer producer) {
  customProducers[std::move(mediaType)] = std::move(producer);
}

// Collects every empty field before failing, so one error names them all, such as "missing
// registration: JSONProducer, counters.GetCountersHandler".
base::Error PeldorAPI::Validate() const {
  std::vector<std::string> missing;
  if (!JSONConsumer) missing.emplace_back("JSONConsumer");
  if (!JSONProducer) missing.emplace_back("JSONProducer");
  if (!BasicAuth) missing.emplace_back("BasicAuth");
  // The reported name differs from the field's: "AuthorizationAuth" means SAMLTokenAuth is empty.
  if (!SAMLTokenAuth) missing.emplace_back("AuthorizationAuth");
  if (!SessionIDAuth) missing.emplace_back("TuvoraSaltrimAPISessionIDAuth");
  for (const OperationEntry& entry : Operations()) {
    if (!entry.installed(*this)) {
      missing.push_back(std::string(entry.package) + "." + std::string(entry.handlerType));
    }
  }
  if (missing.empty()) return {};
  std::string text = "missing registration: ";
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) text += ", ";
    text += missing[i];
  }
  return base::Error::New(std::move(text));
}

}  // namespace peldor::rest::restapi::operations
