// The runtime side of one API: the routes built from its document and its API object, and the
// handler chain that serves them.
//
// For a matched route the chain runs, in this order: the route's security (the alternatives of
// its requirement tried in order, the first that authenticates wins; none: the last refusal, or
// 401 "unauthenticated for invalid credentials" when no scheme applied; then the authorizer, whose
// refusal is answered 403 with its text); the checks of the request against the route (a body's
// "Content-Type" must parse, 400, and be one the route consumes, 415; the "Accept" header must
// admit a media type the route produces, 406); the operation's handler; its responder. Every
// failure is answered through the API's error writer, with the challenge of a scheme that was
// tried and did not authenticate ("WWW-Authenticate: Basic realm=\"API\"") on the answer.
//
// Built once; the handlers it makes are read-only and safe from any number of threads.
#pragma once

#include <functional>
#include <memory>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/openapi/server/api.h"
#include "base/openapi/server/document.h"

namespace peldor::base::openapi::server {

class APIContext {
 public:
  // Wraps the handler that runs a matched operation (from its security on); used, for example,
  // for a session middleware that must see every request that found its route. The wrapper must
  // hand the handler the context it was given, or one derived from it: the matched route travels
  // in it.
  using Builder = std::function<http::Handler(http::Handler next)>;

  // `api` must outlive the handlers this context builds when the functions it hands out refer to
  // it (an authentication function read from the API object on every request).
  APIContext(std::shared_ptr<const Document> document, const RoutableAPI& api);

  const Document& document() const { return *document_; }

  // The handler chain, from the outside in:
  //   the path "/swagger.json", with any method: 200, "application/json", the document as written;
  //   the base path followed by "/docs": 200, "text/html; charset=utf-8", a self-contained page
  //     that lists the operations and shows the document;
  //   the router: the request's escaped path, cleaned (repeated slashes, "." and ".." and a
  //     trailing slash removed), and its upper-case method matched against the base path joined
  //     with each template of an operation the API serves ("{name}" matches one segment, a literal
  //     segment before a parameter); no path matches: 404 "path <escaped path> was not found";
  //     the path matches for other methods only: 405 with "Allow" listing them;
  //   `builder` (when given) around the operation's execution described above. From the router on
//     the request carries the cleaned path (and the target that path with the raw query), so
//     the authorizer judges the operation that is served, whatever dot segments came in.
  // Fails when an operation names a security scheme that the document does not define or that
  // the API has no authenticator for: such a route could only ever refuse, or worse.
  Result<http::Handler> APIHandler(Builder builder = {}) const;

 private:
  std::shared_ptr<const Document> document_;
  const RoutableAPI& api_;
};

// The documentation page of a document: its title, description and version, its operations
// (method, full path, summary, operation id) and the document itself, with no script.
std::string DocsPage(const Document& document);

}  // namespace peldor::base::openapi::server
