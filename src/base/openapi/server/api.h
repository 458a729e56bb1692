// The contract between an API object and the OpenAPI server runtime. An API object (one per
// served API, written for its document) implements RoutableAPI: it names the handler of each
// operation of its document, the authenticators of the document's security schemes, its
// authorizer, its codecs by media type and its error writer. APIContext (context.h) builds the
// routes from the document and the API object once, and serves them.
//
// An operation's handler binds the request's parameters into its own record, runs the operation
// and returns a responder, which the runtime then lets write the answer. Handlers, responders and
// everything the API object hands out are used from many request threads at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/openapi/server/document.h"
#include "base/openapi/server/errors.h"
#include "base/openapi/server/media.h"
#include "base/openapi/server/security.h"
#include "base/sync/context.h"

namespace peldor::base::openapi::server {

// Writes an operation's answer: status, header fields and body, the body through `producer`,
// the encoder of the negotiated media type. The runtime has set "Content-Type" to that media
// type; a responder may replace it (a text exposition) or remove it (an answer without body).
using Responder = std::function<void(http::ResponseWriter& w, const Producer& producer)>;

// A responder from a value with `void WriteResponse(http::ResponseWriter&, const Producer&) const`
// (a generated responder record), kept by value.
template <class R>
Responder MakeResponder(R responder) {
  return [r = std::move(responder)](http::ResponseWriter& w, const Producer& producer) {
    r.WriteResponse(w, producer);
  };
}

// One request of a matched operation, valid for the handler call.
struct OperationRequest {
  const Context& ctx;
  const http::Request& request;
  const Operation& operation;
  // The parameters of the path template, percent-decoded (as they came when they cannot be).
  const std::map<std::string, std::string, std::less<>>& path_params;
  // The decoder of the body's media type; null when the request has no body.
  const Consumer* consumer;
  // The caller; null when the operation has no security.
  PrincipalPtr principal;
};

// Binds the request and runs the operation: a responder, or an error that the API's error writer
// answers (a parameter that does not bind, a failed validation).
using OperationHandler = std::function<Result<Responder>(const OperationRequest& request)>;

// The answer 501 with `message` written by the producer (a JSON string and a line feed).
Responder NotImplementedResponder(std::string message);

class RoutableAPI {
 public:
  virtual ~RoutableAPI() = default;
  // The handler of an operation, by its upper-case method and its path template relative to the
  // base path ("/" counts as ""); none when the API does not serve it (the route is then absent).
  virtual std::optional<OperationHandler> HandlerFor(std::string_view method,
                                                     std::string_view path) const = 0;
  // An authenticator per scheme of `schemes` that the API supports.
  virtual std::map<std::string, Authenticator> AuthenticatorsFor(
      const std::map<std::string, SecurityScheme>& schemes) const = 0;
  virtual AuthorizerFunc Authorizer() const = 0;
  // A decoder (encoder) per media type of `mediaTypes` that the API supports.
  virtual std::map<std::string, Consumer> ConsumersFor(
      const std::vector<std::string>& mediaTypes) const = 0;
  virtual std::map<std::string, Producer> ProducersFor(
      const std::vector<std::string>& mediaTypes) const = 0;
  virtual ErrorWriter ServeErrorFor(std::string_view operationId) const = 0;
  // The media types of operations whose document names none.
  virtual std::string DefaultConsumes() const = 0;
  virtual std::string DefaultProduces() const = 0;
};

}  // namespace peldor::base::openapi::server
