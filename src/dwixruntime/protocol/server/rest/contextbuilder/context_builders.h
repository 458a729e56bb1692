// The pluggable builders of a REST request's contexts: each says whether it takes a request and
// builds the application or security context of the call from it. The REST request handler asks
// its builders in order and uses the first that takes the request. Builders serve concurrent
// requests.
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "dwixruntime/core/application_context.h"
#include "dwixruntime/core/security_context.h"

namespace peldor::dwixruntime::protocol::server::rest::contextbuilder {

class ApplicationContextBuilder {
 public:
  virtual ~ApplicationContextBuilder() = default;
  // The context of the request, possibly none, or the failure to build it.
  virtual base::Result<std::shared_ptr<core::ApplicationContext>> BuildApplicationContext(
      const base::http::Request& request) = 0;
  virtual bool CanHandle(const base::http::Request& request) = 0;
};

class SecurityContextBuilder {
 public:
  virtual ~SecurityContextBuilder() = default;
  virtual base::Result<std::shared_ptr<core::SecurityContext>> BuildSecurityContext(
      const base::http::Request& request) = 0;
  virtual bool CanHandle(const base::http::Request& request) = 0;
};

}  // namespace peldor::dwixruntime::protocol::server::rest::contextbuilder
