/*
 * Resolves a document and its API object into a table of routes once, then serves requests from
 * that table. The returned handler answers the two documentation pages itself, finds the route for
 * the cleaned path and method, and passes it on through the context. Execute takes it from there:
 * authentication, authorization, choice of decoder and encoder, the operation's handler, and last
 * the responder. A builder's wrapper sits between routing and Execute, so it sees only requests
 * that matched a route. The table is shared by pointer and not changed once the handler exists, so
 * requests read it without a lock.
 */
#include "base/openapi/server/context.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "base/gofmt/path.h"
#include "base/gofmt/strconv.h"
#include "base/http/url_escape.h"
#include "base/openapi/server/responders.h"
#include "base/strings/strings.h"

namespace peldor::base::openapi::server {
namespace {

using PathParams = std::map<std::string, std::string, std::less<>>;

// For a parameter, text is its name without the braces: "{id}" is kept as "id" with parameter
// true.
struct Segment {
  std::string text;
  bool parameter = false;
};

// One route: an operation the API serves, with what its execution needs, resolved once.
struct Route {
  // Points into the document, which Routes::document keeps alive.
  const Operation* operation = nullptr;
  std::vector<Segment> segments;
  OperationHandler handler;
  std::vector<std::string> consumes;
  std::vector<std::string> produces;
  std::map<std::string, Consumer> consumers;
  std::map<std::string, Producer> producers;
  // The alternatives of the security requirement, each with the authenticators of its schemes.
  std::vector<std::vector<Authenticator>> security;
  AuthorizerFunc authorizer;
  ErrorWriter serveError;
};

struct Routes {
  std::shared_ptr<const Document> document;
  std::string docsPath;
  std::string docsPage;
  std::vector<Route> routes;
  ErrorWriter serveError;  // for requests that match no route
};

// The route a request matched, handed from the router to the execution through the context.
struct Matched {
  // Points into Routes::routes, so that vector must not grow or be reordered once requests are
  // served.
  const Route* route = nullptr;
  PathParams params;
};

const ContextKey<Matched> kMatchedKey{"openapi matched route"};

// The parts are views into `path`, whose text must outlive them. "/a/b" gives "a" and "b", "/"
// gives nothing, and "/a/" gives "a" and an empty part.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return out;
  for (;;) {
    size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

bool Match(const Route& route, const std::vector<std::string_view>& path, PathParams& params) {
  if (route.segments.size() != path.size()) return false;
  // An earlier candidate may have failed halfway and left its parameters behind.
  params.clear();
  for (size_t i = 0; i < path.size(); ++i) {
    const Segment& segment = route.segments[i];
    if (!segment.parameter) {
      if (segment.text != path[i]) return false;
      continue;
    }
    if (path[i].empty()) return false;
    // Decoding comes after the split, so "a%2Fb" stays one segment and binds as "a/b".
    auto [decoded, err] = http::Unescape(path[i], false);
    params[segment.text] = err ? std::string(path[i]) : std::move(decoded);
  }
  return true;
}

bool ContainsFold(const std::vector<std::string>& list, std::string_view item) {
  return std::any_of(list.begin(), list.end(),
                     [item](const std::string& s) { return strings::EqualFold(s, item); });
}

// The route's security: the principal of the first alternative whose every scheme
// authenticates, or the reason none did. `challenge` receives what a scheme that was tried and
// did not authenticate asks every error answer to carry.
Result<PrincipalPtr> Authenticate(const Route& route, const Context& ctx,
                                  const http::Request& request, std::string& challenge) {
  Error last;
  for (const std::vector<Authenticator>& alternative : route.security) {
    PrincipalPtr principal;
    bool authenticated = true;
    for (const Authenticator& authenticate : alternative) {
      AuthResult result = authenticate(ctx, request);
      // Kept even when a later alternative succeeds, so that an error found after authentication
      // carries it too. Of several challenges the last one stays.
      if (!result.challenge.empty()) challenge = std::move(result.challenge);
      // A scheme that does not apply gives up its alternative without recording a reason, so it
      // does not hide the failure of a scheme that did.
      if (!result.applies) {
        authenticated = false;
        break;
      }
      if (result.err) {
        last = std::move(result.err);
        authenticated = false;
        break;
      }
      // When an alternative combines several schemes, the caller is the one the last of them
      // returned.
      principal = std::move(result.principal);
    }
    // An alternative that names no scheme gets here at once with a null principal, which admits
    // anonymous callers; alternatives after it are not tried.
    if (authenticated) return {std::move(principal), {}};
  }
  if (last) return {nullptr, last};
  return {nullptr, Unauthenticated("invalid credentials")};
}

// A request has a body when it announces a positive length or, announcing none, has at least
// one byte: a body that could not be read has one by its length even when none of it came.
bool HasBody(const http::Request& request) {
  if (!request.header.Has("Content-Length")) return !request.body.empty();
  // A length that does not parse counts as no body, as "0" does.
  auto [length, err] = gofmt::ParseUint(request.header.Get("Content-Length"), 10, 64);
  return !err && length > 0;
}

// The context must carry the matched route, which is dereferenced unchecked: a builder's wrapper
// has to pass on the context it was given or one derived from it.
void Execute(const Context& ctx, const http::Request& request, http::ResponseWriter& w) {
  const Matched& matched = *ctx.Value(kMatchedKey);
  const Route& route = *matched.route;
  std::string challenge;
  const auto fail = [&](const Error& err) {
    // Set before the error writer runs, since header fields have to be in place before the answer
    // is written.
    if (!challenge.empty()) w.header().Set("WWW-Authenticate", challenge);
    route.serveError(w, request, err);
  };

  PrincipalPtr principal;
  if (!route.security.empty()) {
    auto [caller, err] = Authenticate(route, ctx, request, challenge);
    if (err) return fail(err);
    // Without an authorizer every authenticated caller is admitted. A refusal is answered 403
    // whatever error the authorizer returned; only its text is kept.
    if (Error refused = route.authorizer ? route.authorizer(ctx, request, caller) : Error()) {
      return fail(NewError(403, refused.Text()));
    }
    principal = std::move(caller);
  }

  const Consumer* consumer = nullptr;
  std::string bodyType;
  if (HasBody(request)) {
    std::string contentType = request.header.Get("Content-Type");
    // A body of undeclared type counts as plain bytes, so an operation that consumes only JSON
    // refuses it.
    if (contentType.empty()) contentType = "application/octet-stream";
    auto [mediaType, err] = ParseMediaType(contentType);
    if (err) return fail(ParseError("Content-Type", "header", contentType, err.Text()));
    if (!ContainsFold(route.consumes, mediaType)) {
      return fail(InvalidContentType(mediaType, route.consumes));
    }
    auto found = route.consumers.find(mediaType);
    // The route lists the type but the API object gave no decoder for it, which is the server's
    // failure and not the client's, hence 500.
    if (found == route.consumers.end()) {
      return fail(NewError(500, "no consumer registered for " + mediaType));
    }
    consumer = &found->second;
    bodyType = std::move(mediaType);
  }
  // Settled before the handler runs, so that a request whose answer could not be encoded does not
  // carry out the operation first.
  std::string answerType = NegotiateContentType(request.header, route.produces, bodyType);
  if (answerType.empty()) return fail(InvalidResponseFormat(route.produces));
  auto producer = route.producers.find(answerType);
  if (producer == route.producers.end()) {
    return fail(NewError(500, "no producer registered for " + answerType));
  }

  auto [responder, err] = route.handler(
      OperationRequest{ctx, request, *route.operation, matched.params, consumer, principal});
  if (err) return fail(err);
  // Set only once the handler has succeeded, so the error writer does not start with the
  // operation's media type.
  w.header().Set("Content-Type", answerType);
  if (responder) responder(w, producer->second);
}

// The request with its path replaced by the cleaned path the router matched, the raw query kept:
// whatever judges the request (the authorizer) sees the path of the operation that is served.
http::Request CleanedRequest(const http::Request& request, const std::string& cleaned) {
  http::Request served = request;
  served.path = cleaned;
  const size_t query = request.target.find('?');
  // "/a//b?x=1" cleaned to "/a/b" gets the target "/a/b?x=1".
  served.target = query == std::string::npos ? cleaned : cleaned + request.target.substr(query);
  return served;
}

void WriteFixed(http::ResponseWriter& w, std::string_view contentType, std::string_view body) {
  w.header().Set("Content-Type", contentType);
  w.WriteHeader(200);
  std::ignore = w.Write(body);  // a client that left has nothing to be told
}

// Among templates of one length (only those can match the same path), a literal segment before a
// parameter at the first place they differ, so "/a/default" wins over "/a/{id}".
bool MoreSpecific(const Route& a, const Route& b) {
  // Ordering by length first only serves to group the templates that can compete for a path.
  if (a.segments.size() != b.segments.size()) return a.segments.size() < b.segments.size();
  for (size_t i = 0; i < a.segments.size(); ++i) {
    if (a.segments[i].parameter != b.segments[i].parameter) return !a.segments[i].parameter;
  }
  // Templates of the same shape compare as equal, whatever their texts, so the stable sort leaves
  // them in document order.
  return false;
}

}  // namespace

Responder NotImplementedResponder(std::string message) {
  return MakeResponder(PayloadResponder<501, std::string>{std::move(message)});
}

// RoutableAPI is abstract and held by reference, so the object must outlive the calls to
// APIHandler.
APIContext::APIContext(std::shared_ptr<const Document> document, const RoutableAPI& api)
    : document_(std::move(document)), api_(api) {}

Result<http::Handler> APIContext::APIHandler(Builder builder) const {
  auto routes = std::make_shared<Routes>();
  routes->document = document_;
  routes->docsPath = document_->base_path + "/docs";
  routes->docsPage = DocsPage(*document_);
  routes->serveError = api_.ServeErrorFor("");
  const std::map<std::string, Authenticator> authenticators =
      api_.AuthenticatorsFor(document_->security_definitions);
  const AuthorizerFunc authorizer = api_.Authorizer();

  for (const Operation& op : document_->operations) {
    std::optional<OperationHandler> handler =
        api_.HandlerFor(op.method, op.path == "/" ? std::string_view() : op.path);
    // The path then has no route for this method: a request for it is answered as not found, or as
    // method not allowed when another method matches.
    if (!handler) continue;
    Route route;
    route.operation = &op;
    const std::string fullPath = document_->base_path + op.path;
    for (std::string_view part : SplitPath(fullPath)) {
      // The size is tested first because front() and back() are undefined on an empty part. Braces
      // count only around a whole segment, so "{id}.json" is literal text.
      const bool parameter = part.size() >= 2 && part.front() == '{' && part.back() == '}';
      route.segments.push_back(
          {std::string(parameter ? part.substr(1, part.size() - 2) : part), parameter});
    }
    route.handler = std::move(*handler);
    route.consumes = op.consumes.empty() ? std::vector{api_.DefaultConsumes()} : op.consumes;
    route.produces = op.produces.empty() ? std::vector{api_.DefaultProduces()} : op.produces;
    route.consumers = api_.ConsumersFor(route.consumes);
    route.producers = api_.ProducersFor(route.produces);
    for (const SecurityRequirement& alternative : op.security) {
      std::vector<Authenticator> schemes;
      for (const std::string& name : alternative) {
        auto found = authenticators.find(name);
        if (found == authenticators.end() || !found->second) {
          // Fails the whole build, so that an operation is not served with part of its security
          // requirement dropped.
          return {{},
                  Error::New("operation " + op.id + " names the security scheme \"" + name +
                             "\", which has no authenticator")};
        }
        schemes.push_back(found->second);
      }
      route.security.push_back(std::move(schemes));
    }
    route.authorizer = authorizer;
    route.serveError = api_.ServeErrorFor(op.id);
    routes->routes.push_back(std::move(route));
  }
  // Dispatch takes the first route that fits, so the order decides which wins. Sorting must
  // precede serving because requests hold pointers to the elements.
  std::stable_sort(routes->routes.begin(), routes->routes.end(), MoreSpecific);

  http::Handler execute = Execute;
  if (builder) execute = builder(std::move(execute));
  return {
      [routes, execute = std::move(execute)](const Context& ctx, const http::Request& request,
                                             http::ResponseWriter& w) {
        // These two pages are compared with the path as received and come before routing, so
        // neither the method nor an operation's security plays a part.
        if (request.path == "/swagger.json") {
          return WriteFixed(w, "application/json", routes->document->raw);
        }
        if (request.path == routes->docsPath) {
          return WriteFixed(w, "text/html; charset=utf-8", routes->docsPage);
        }
        std::string method = request.method;
        std::transform(method.begin(), method.end(), method.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The parts in `path` point into this string, so it has to live as long as they do.
        // "/a//b/../c" becomes "/a/c".
        const std::string cleaned = gofmt::path::Clean(request.path);
        const std::vector<std::string_view> path = SplitPath(cleaned);
        std::set<std::string> allowed;
        Matched matched;
        for (const Route& route : routes->routes) {
          if (!Match(route, path, matched.params)) continue;
          if (route.operation->method != method) {
            allowed.insert(route.operation->method);
            // A less specific template may still serve the method: with PUT on "/a/default" and
            // GET on "/a/{id}", a GET of "/a/default" ends at the second.
            continue;
          }
          matched.route = &route;
          // `matched` is moved from here, which the loop can afford because both paths below
          // return.
          const Context routed = WithValue(ctx, kMatchedKey, std::move(matched));
          if (cleaned == request.path) return execute(routed, request, w);
          return execute(routed, CleanedRequest(request, cleaned), w);
        }
        // `allowed` is empty only when no template fitted the path; otherwise the path exists and
        // just the method is wrong.
        if (allowed.empty()) return routes->serveError(w, request, NotFound(request.path));
        routes->serveError(w, request, MethodNotAllowed(method, {allowed.begin(), allowed.end()}));
      },
      {}};
}

}  // namespace peldor::base::openapi::server
