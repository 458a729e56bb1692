// Building blocks of an API's operations: the parameter record of an operation that has no
// parameters, a responder of one status and payload, and the operation handler that binds a
// parameter record and calls a typed handler. Values; a responder is written once, by the thread
// serving its request.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/openapi/server/api.h"

namespace peldor::base::openapi::server {

// Writes `payload` through `producer` after the status set before. A payload that cannot be
// encoded (a number JSON cannot hold) abandons the answer: the connection closes (over HTTP/2 the
// stream is reset), so the client never takes the status for a success. Nothing more is written
// when the client has gone.
template <class T>
void WritePayload(http::ResponseWriter& w, const Producer& producer, const T& payload) {
  std::string body;
  if (producer(body, reflect::Value::Of(const_cast<T&>(payload)))) {
    w.Abort();
    return;
  }
  std::ignore = w.Write(body);  // a client that left has nothing to be told
}

// The parameter record of an operation without parameters: the request and its context alone,
// valid for the handler call.
struct RequestParams {
  const http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const Context* RequestContext = nullptr;

  static std::tuple<> Descriptors() { return {}; }
  Error BindRequest(const OperationRequest& r) {
    HTTPRequest = &r.request;
    RequestContext = &r.ctx;
    return {};
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// An answer of status `Status` with a payload of type T: always written, or, when T is an
// optional, written only when present (the status alone otherwise).
template <int Status, class T>
struct PayloadResponder {
  T Payload{};

  PayloadResponder& WithPayload(T payload) & {
    Payload = std::move(payload);
    return *this;
  }
  PayloadResponder&& WithPayload(T payload) && {
    Payload = std::move(payload);
    return std::move(*this);
  }
  void SetPayload(T payload) { Payload = std::move(payload); }

  void WriteResponse(http::ResponseWriter& w, const Producer& producer) const {
    w.WriteHeader(Status);
    if constexpr (IsOptional<T>::value) {
      if (Payload) WritePayload(w, producer, *Payload);
    } else {
      WritePayload(w, producer, Payload);
    }
  }

  // So that a handler returns the responder it built as it is; a temporary one is moved, so a
  // large payload (a data-point answer) is not copied on its way out.
  operator Responder() const& { return MakeResponder(*this); }
  operator Responder() && { return MakeResponder(std::move(*this)); }
};

// An answer of status `Status` without body: no "Content-Type" either.
template <int Status>
struct NoBodyResponder {
  void WriteResponse(http::ResponseWriter& w, const Producer&) const {
    w.header().Del("Content-Type");
    w.WriteHeader(Status);
  }

  operator Responder() const { return MakeResponder(*this); }
};

// The operation handler of a parameter record `Params` (default-constructible, with
// `Error BindRequest(const OperationRequest&)`): a fresh record per request is bound, a binding
// error is answered by the API's error writer, and `call(params, request)` gives the responder.
template <class Params, class Call>
OperationHandler NewOperation(Call call) {
  return [call = std::move(call)](const OperationRequest& r) -> Result<Responder> {
    Params params;
    if (Error err = params.BindRequest(r)) return {{}, err};
    return {call(params, r), {}};
  };
}

}  // namespace peldor::base::openapi::server
