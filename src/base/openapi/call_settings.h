// The three call settings every parameter record of a generated operation carries, with their
// "With" (set and return the record) and "Set" setters. A parameter record derives from
// CallSettings<itself>.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/json/encode.h"
#include "base/openapi/runtime.h"
#include "base/sync/context.h"

namespace peldor::base::openapi {

template <class Params>
class CallSettings {
 public:
  Params& WithTimeout(Duration timeout) {
    SetTimeout(timeout);
    return self();
  }
  void SetTimeout(Duration timeout) { timeout_ = timeout; }
  Params& WithContext(base::Context ctx) {
    SetContext(std::move(ctx));
    return self();
  }
  void SetContext(base::Context ctx) { Context = std::move(ctx); }
  Params& WithHTTPClient(std::shared_ptr<http::Client> client) {
    SetHTTPClient(std::move(client));
    return self();
  }
  void SetHTTPClient(std::shared_ptr<http::Client> client) { HTTPClient = std::move(client); }

  Duration timeout() const { return timeout_; }

  // The call's context; none bounds the call by the time-out alone.
  std::optional<base::Context> Context;
  // The web client to send with; none means the runtime's own.
  std::shared_ptr<http::Client> HTTPClient;

 protected:
  // The first step of every WriteToRequest.
  void WriteSettings(ClientRequest& request) const { request.timeout = timeout_; }

  // Writes `body` as the request's JSON body when it is present.
  template <class Model>
  static Error WriteJsonBody(ClientRequest& request, const std::optional<Model>& body) {
    if (!body) return {};
    auto [json, err] = json::Marshal(*body);
    if (err) return err;
    request.body = std::move(json);
    return {};
  }

 private:
  Params& self() { return static_cast<Params&>(*this); }

  Duration timeout_{};
};

}  // namespace peldor::base::openapi

// Declares, inside a parameter record `Params`, the parameter member `Member` of type `Type`
// with its setters With<Member> (returns the record) and Set<Member>.
#define PELDOR_OPENAPI_PARAM(Params, Type, Member) \
  Type Member{};                                   \
  Params& With##Member(Type value) {               \
    Member = std::move(value);                     \
    return *this;                                  \
  }                                                \
  void Set##Member(Type value) { Member = std::move(value); }
