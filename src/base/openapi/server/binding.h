// Binding of an operation's parameters, driven by the table its parameter record declares: one
// descriptor per parameter (where it is read from, its name, the member it fills), handed to
// BindParams. Every parameter is a text or a body record; none has a default.
//
//   query:          the last value of the key, exactly as declared ("type.XYZ"); an empty or
//                   missing value leaves an optional member absent, and fails a required one
//                   ("<name> in query is required", code 602);
//   path:           the value the router matched for the name, "" when none;
//   body:           only when the request has one: decoded by the route's consumer into a fresh
//                   record (a failure: 400 "parsing <name> body from \"\" failed, because
//                   <reason>"), then validated; stored only when nothing failed. A body the
//                   server could not read (Request::body_error) fails as its decoding would,
//                   with the read error as the reason, whatever its bytes so far decode to.
//
// Every failure is collected; BindParams returns them as one list (422 "validation failure
// list"), answered by its first failure. Pure functions of the request; safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/openapi/model.h"
#include "base/openapi/server/api.h"
#include "base/openapi/server/errors.h"
#include "base/openapi/server/query.h"
#include "base/openapi/server/responders.h"
#include "base/reflect/value.h"

namespace peldor::base::openapi::server {

template <class P>
struct QueryParam {
  std::string_view name;
  std::optional<std::string> P::*field;
};

template <class P>
struct RequiredQueryParam {
  std::string_view name;
  std::string P::*field;
};

template <class P>
struct PathParam {
  std::string_view name;
  std::string P::*field;
};

// `F` is the record B itself or std::optional<B>. `validate` checks a decoded record.
// `parseName` names the parameter in a decoding failure when it differs from `name`.
// `validateAbsent`: a request without a body has a default B validated (a body the operation
// cannot do without).
template <class P, class F, class B>
struct BodyParam {
  std::string_view name;
  F P::*field;
  Error (*validate)(const B&);
  std::string_view parseName = {};
  bool validateAbsent = false;
};

template <class P, class B>
BodyParam<P, std::optional<B>, B> OptionalBody(std::string_view name, std::optional<B> P::*field,
                                               Error (*validate)(const B&)) {
  return {name, field, validate};
}

namespace binding_detail {

template <class P>
void Bind(P& params, const OperationRequest& r, const QueryParam<P>& d, std::vector<Error>&) {
  std::vector<std::string> values = QueryValues(r.request.query, d.name);
  if (values.empty() || values.back().empty()) return;
  params.*d.field = std::move(values.back());
}

template <class P>
void Bind(P& params, const OperationRequest& r, const RequiredQueryParam<P>& d,
          std::vector<Error>& errors) {
  std::vector<std::string> values = QueryValues(r.request.query, d.name);
  if (values.empty() || values.back().empty()) {
    errors.push_back(RequiredFailure(std::string(d.name), "query"));
    return;
  }
  params.*d.field = std::move(values.back());
}

template <class P>
void Bind(P& params, const OperationRequest& r, const PathParam<P>& d, std::vector<Error>&) {
  auto found = r.path_params.find(d.name);
  params.*d.field = found == r.path_params.end() ? std::string() : found->second;
}

template <class P, class F, class B>
void Bind(P& params, const OperationRequest& r, const BodyParam<P, F, B>& d,
          std::vector<Error>& errors) {
  B record{};
  const std::string_view parseName = d.parseName.empty() ? d.name : d.parseName;
  if (r.consumer == nullptr) {
    if (!d.validateAbsent) return;
  } else if (r.request.body_error) {
    errors.push_back(ParseError(parseName, "body", "", r.request.body_error.Text()));
    return;
  } else if (Error err = (*r.consumer)(r.request.body, reflect::Value::Of(record))) {
    errors.push_back(ParseError(parseName, "body", "", err.Text()));
    return;
  }
  if (Error err = d.validate(record)) {
    errors.push_back(std::move(err));
    return;
  }
  if (r.consumer != nullptr) params.*d.field = std::move(record);
}

}  // namespace binding_detail

// Fills `params` from the matched request: its HTTPRequest and RequestContext members, then each
// parameter of `descriptors` in order.
template <class P, class... D>
Error BindParams(P& params, const OperationRequest& r, const D&... descriptors) {
  params.HTTPRequest = &r.request;
  params.RequestContext = &r.ctx;
  std::vector<Error> errors;
  (binding_detail::Bind(params, r, descriptors, errors), ...);
  if (errors.empty()) return {};
  return Error::WithPayload("validation failure list", CompositeValidationError{std::move(errors)});
}

// Binds the parameters a record P declares by `static auto Descriptors()` (a tuple of the
// descriptors above, in the order they are bound).
template <class P>
Error BindDeclared(P& params, const OperationRequest& r) {
  return std::apply(
      [&](const auto&... descriptors) { return BindParams(params, r, descriptors...); },
      P::Descriptors());
}

// A declared parameter as the API's document names it.
struct ParamInfo {
  std::string name;
  std::string in;  // "query", "path" or "body"
  bool required = false;

  friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

template <class P>
ParamInfo InfoOf(const QueryParam<P>& d) {
  return {std::string(d.name), "query", false};
}
template <class P>
ParamInfo InfoOf(const RequiredQueryParam<P>& d) {
  return {std::string(d.name), "query", true};
}
template <class P>
ParamInfo InfoOf(const PathParam<P>& d) {
  return {std::string(d.name), "path", true};
}
template <class P, class F, class B>
ParamInfo InfoOf(const BodyParam<P, F, B>& d) {
  return {std::string(d.name), "body", false};
}

// The parameters P declares, in its order.
template <class P>
std::vector<ParamInfo> DeclaredParams() {
  return std::apply([](const auto&... d) { return std::vector<ParamInfo>{InfoOf(d)...}; },
                    P::Descriptors());
}

// The operation of a route with security: `handler` gets the bound record and the caller, which
// the API's authentication functions made as a `Principal` (the cast relies on it).
template <class Params, class Principal>
OperationHandler SecuredOperation(
    std::function<Responder(const Params&, const std::shared_ptr<const Principal>&)> handler) {
  return NewOperation<Params>(
      [handler = std::move(handler)](const Params& params, const OperationRequest& r) {
        return handler(params, std::static_pointer_cast<const Principal>(r.principal));
      });
}

// The operation of a route without security: `handler` gets the bound record alone.
template <class Params>
OperationHandler PublicOperation(std::function<Responder(const Params&)> handler) {
  return NewOperation<Params>(
      [handler = std::move(handler)](const Params& params, const OperationRequest&) {
        return handler(params);
      });
}

}  // namespace peldor::base::openapi::server
