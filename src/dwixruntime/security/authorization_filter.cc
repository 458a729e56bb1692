/*
 * Passes a call on to the wrapped provider only once its caller has been checked. Invoke takes the
 * stored identity from the execution context, looks up the privileges that the operation and its
 * input need, has the validator compare them with the user and groups, and then asks the handlers.
 * An error at any step is turned into an error result, and the wrapped provider is not called.
 */
#include "dwixruntime/security/authorization_filter.h"

#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/security/scheme_ids.h"

namespace peldor::dwixruntime::security {
namespace {

core::MethodResult Failure(const base::Error& err) {
  return core::MethodResult(nullptr, bindings::GetDWIXError(err));
}

core::MethodResult Unauthorized() {
  return core::MethodResult(
      nullptr, bindings::CreateErrorValueFromMessageId(bindings::UNAUTHORIZED_ERROR_DEF(),
                                                       "dwix.security.authorization.invalid"));
}

}  // namespace

base::Result<UserIdentityPtr> RetrieveUserIdentity(const core::ExecutionContextPtr& ctx) {
  const std::shared_ptr<core::SecurityContext> securityContext =
      ctx != nullptr ? ctx->SecurityContext() : nullptr;
  if (securityContext == nullptr) {
    log::Error("securityCtx is empty when trying to retrieve UserIdentity");
    return {nullptr, l10n::NewRuntimeErrorNoParam(
                         "dwix.security.authentication.failed.missing_security_context")};
  }
  const base::reflect::Any property = securityContext->Property(AUTHN_IDENTITY_KEY);
  // A missing property is not an error: the null identity returned without one is what Invoke
  // reads as an unauthenticated call.
  if (property.IsNil()) {
    log::Infof("SecurityCtx doesn't contain authentication information.Missing '%s' property.",
               AUTHN_IDENTITY_KEY);
    return {nullptr, {}};
  }
  UserIdentityPtr identity = AsUserIdentity(property);
  // This must be an error and not just a null identity, or Invoke would take the unusable value
  // for a missing one and skip the checks.
  if (identity == nullptr) {
    log::Infof("The '%s' property of the security context is not a user identity",
               AUTHN_IDENTITY_KEY);
    return {nullptr, l10n::NewRuntimeErrorNoParam(
                         "dwix.security.authentication.failed.identity_convert_error")};
  }
  return {std::move(identity), {}};
}

std::string RetrieveUserName(const UserIdentity& identity) {
  // Domain "LOCAL" and user "alice" give "LOCAL\alice", the form the validator receives.
  if (identity.Domain().has_value()) {
    log::Debug("User name and domain: ", identity.UserName(), " ", *identity.Domain());
    return *identity.Domain() + "\\" + identity.UserName();
  }
  log::Debug("User name: ", identity.UserName());
  return identity.UserName();
}

core::MethodResult AuthorizationFilter::Invoke(std::string_view serviceId,
                                               std::string_view operationId,
                                               const data::DataValuePtr& input,
                                               const core::ExecutionContextPtr& ctx) {
  auto [identity, err] = RetrieveUserIdentity(ctx);
  // The error is tested before the identity because error results carry a null identity too.
  if (err) return Failure(err);
  if (identity == nullptr) {
    log::Debugf("Skipping authorization checks, because there is no authentication data for: %s.%s",
                serviceId, operationId);
    return provider_->Invoke(serviceId, operationId, input, ctx);
  }
  const std::string name = std::string(serviceId) + "." + std::string(operationId);
  const std::string user = RetrieveUserName(*identity);
  auto [privileges, privilegeErr] = privilegeProv_->GetPrivilegeInfo(name, input);
  if (privilegeErr) return Failure(privilegeErr);

  auto [allowed, validateErr] = pValidator_->Validate(user, identity->Groups(), privileges);
  if (validateErr) return Failure(validateErr);
  if (!allowed) return Unauthorized();
  if (handlers_.empty()) return provider_->Invoke(serviceId, operationId, input, ctx);
  // The first handler to agree runs the call and later ones are not asked; an error stops the loop
  // at once. ctx is not null here, since a null one ended in the missing-context error.
  for (const auto& handler : handlers_) {
    auto [handlerAllowed, handlerErr] =
        handler->Authorize(serviceId, operationId, ctx->SecurityContext());
    if (handlerErr) return Failure(handlerErr);
    if (handlerAllowed) return provider_->Invoke(serviceId, operationId, input, ctx);
  }
  return Unauthorized();
}

}  // namespace peldor::dwixruntime::security
