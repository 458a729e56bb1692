/*
 * Decides whether a call may reach the next provider, from the scheme the call names and the
 * metadata maps. NewAuthenticationFilter merges the files, checks the references and only then
 * builds the filter, so schemeIds can look up each listed scheme without a miss. Invoke gets the
 * accepted ids from schemeIds, reads the scheme from the security context, and then answers with
 * an error, forwards at once, or runs authenticate first. authenticate returns null for success
 * and an error value for failure, and leaves the identity it found in the caller's security
 * context.
 */
#include "dwixruntime/security/authentication_filter.h"

#include <algorithm>

#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/security/scheme_ids.h"

namespace peldor::dwixruntime::security {
namespace {

// A result that carries only an error: the output is null, and the error value is built from the
// message id and its named arguments.
core::MethodResult Answer(const bindings::ErrorDefinitionPtr& errorDef, std::string_view msgId,
                          l10n::MessageArgs args = {}) {
  return core::MethodResult(
      nullptr, bindings::CreateErrorValueFromMessageId(errorDef, msgId, std::move(args)));
}

// The JSON kind of a security-context property, as messages name it.
std::string KindOf(const base::reflect::Any& property) {
  if (const base::json::Value* wire = core::WireValue(property)) {
    return std::string(base::json::KindWord(wire->kind()));
  }
  // Invoke has ruled out nil before it asks, so there a property that holds no wire value is named
  // "object".
  return property.IsNil() ? "null" : "object";
}

// The closest package: the longest key of `packages` that begins the service id's package part
// (its text before the last "."), compared as plain text; "" when none does.
std::string_view ClosestPackage(const AuthenticationMaps& maps, std::string_view serviceId) {
  const size_t dot = serviceId.rfind('.');
  const std::string_view packagePart =
      dot == std::string_view::npos ? serviceId : serviceId.substr(0, dot);
  std::string_view closest;
  for (const auto& [name, keys] : maps.packages) {
    // The prefix need not end at a dot. For "p.qrs.svc" the package part is "p.qrs", which starts
    // with both "p" and "p.q", and the longer "p.q" wins.
    if (packagePart.starts_with(name) && name.size() > closest.size()) closest = name;
  }
  return closest;
}

}  // namespace

std::vector<std::string> AuthenticationFilter::allowedSchemes(std::string_view serviceId,
                                                              std::string_view operationId) const {
  const SchemeIds ids = schemeIds(serviceId, operationId);
  return std::vector<std::string>(ids.begin(), ids.end());
}

AuthenticationFilter::SchemeIds AuthenticationFilter::schemeIds(
    std::string_view serviceId, std::string_view operationId) const {
  SchemeIds allowed;
  const auto add = [&](const SchemeIds& level) {
    // A level whose one id is empty counts as no level. If it were added, `allowed` would no
    // longer be empty, and Invoke would refuse a named scheme instead of asking the handlers.
    if (level.size() == 1 && level[0].empty()) return;
    for (std::string_view id : level) {
      if (std::find(allowed.begin(), allowed.end(), id) == allowed.end()) allowed.push_back(id);
    }
  };
  const auto level = [&](const std::map<std::string, std::vector<std::string>, std::less<>>& map,
                         std::string_view key) {
    SchemeIds ids;
    auto entry = map.find(key);
    if (entry == map.end()) {
      log::Debugf("Service specific authorization scheme for %s not found.", serviceId);
      return ids;
    }
    for (const std::string& schemeKey : entry->second) {
      // at() throws for an unknown key; CheckSchemeReferences has made sure before construction
      // that each listed key is in `schemes`.
      ids.push_back(maps_.schemes.at(schemeKey).AuthenticationScheme);
    }
    return ids;
  };
  // The key's room is kept by the thread from one call to the next.
  thread_local std::string operationKey;
  // assign replaces the last call's key but can reuse its buffer. The ids returned are views into
  // the maps, not into this key, so the next call may overwrite it.
  operationKey.assign(serviceId).append(".").append(operationId);
  // Levels add up and do not override each other: an operation's own entry leaves the service's
  // and package's schemes accepted as well.
  add(level(maps_.operations, operationKey));
  add(level(maps_.services, serviceId));

  SchemeIds packageIds;
  auto package = maps_.packages.find(ClosestPackage(maps_, serviceId));
  if (package == maps_.packages.end()) {
    log::Debugf("Could not find package specific auth scheme for %s", serviceId);
  } else {
    for (const std::string& schemeKey : package->second) {
      const Scheme& scheme = maps_.schemes.at(schemeKey);
      // The empty scheme must be replaced before add sees it, since add drops a lone empty id and
      // the package would then open nothing. A scheme with a type but no id stays empty.
      packageIds.push_back(scheme.Type.empty() && scheme.AuthenticationScheme.empty()
                               ? NO_AUTHENTICATION_SCHEME_ID
                               : std::string_view(scheme.AuthenticationScheme));
    }
  }
  add(packageIds);
  return allowed;
}

core::MethodResult AuthenticationFilter::Invoke(std::string_view serviceId,
                                                std::string_view operationId,
                                                const data::DataValuePtr& input,
                                                const core::ExecutionContextPtr& ctx) {
  const SchemeIds allowed = schemeIds(serviceId, operationId);
  const bool noAuthAllowed =
      std::find(allowed.begin(), allowed.end(), NO_AUTHENTICATION_SCHEME_ID) != allowed.end();

  const std::shared_ptr<core::SecurityContext> securityContext =
      ctx != nullptr ? ctx->SecurityContext() : nullptr;
  // A null context or security context reads as nil, so such a call is treated like one that names
  // no scheme.
  const base::reflect::Any schemeProperty =
      securityContext != nullptr ? securityContext->Property(SCHEME_ID_KEY) : base::reflect::Any();
  if (schemeProperty.IsNil()) {
    if (!noAuthAllowed) {
      return Answer(bindings::UNAUTHENTICATED_ERROR_DEF(), "dwix.security.authentication.invalid");
    }
    log::Debug(
        "Authn scheme Id is not provided but NO AUTH is allowed hence invoking the operation");
    // No handler is asked on this path, so the filter stores no identity.
    return provider_->Invoke(serviceId, operationId, input, ctx);
  }
  const std::optional<std::string> scheme = core::PropertyText(schemeProperty);
  if (!scheme.has_value()) {
    const std::string kind = KindOf(schemeProperty);
    log::Debugf("Invalid Authentication Scheme present in request, invalid type : %s", kind);
    return Answer(bindings::INVALID_REQUEST_ERROR_DEF(),
                  "dwix.security.authentication.scheme.invalid", {{"type", kind}});
  }
  // Where the no-authentication scheme is not listed, naming it gets no special treatment: the
  // call falls through to the checks below.
  if (*scheme == NO_AUTHENTICATION_SCHEME_ID && noAuthAllowed) {
    log::Debug("Provided requestScheme is NO_AUTH hence invoking api provider");
    return provider_->Invoke(serviceId, operationId, input, ctx);
  }
  const bool found = std::find(allowed.begin(), allowed.end(), *scheme) != allowed.end();
  if (found) log::Debug("Required Authentication scheme is provided");
  // An open operation takes any scheme, and so does one that lists none, but in the second case
  // authenticate insists on an identity. `ctx` and its security context are not null here, because
  // a scheme was read from them.
  if (found || noAuthAllowed || allowed.empty()) {
    if (auto failure = authenticate(ctx, noAuthAllowed))
      return core::MethodResult(nullptr, failure);
    return provider_->Invoke(serviceId, operationId, input, ctx);
  }
  log::Debug("Provided Authentication Scheme is not valid to invoke this operation ", operationId);
  std::string joined;
  for (std::string_view id : allowed) {
    if (!joined.empty()) joined += ',';
    joined += id;
  }
  return Answer(bindings::INVALID_REQUEST_ERROR_DEF(), "dwix.security.authentication.scheme",
                {{"allowedSchemes", joined}, {"providedScheme", *scheme}});
}

std::shared_ptr<data::ErrorValue> AuthenticationFilter::authenticate(
    const core::ExecutionContextPtr& ctx, bool noAuthAllowed) const {
  const std::shared_ptr<core::SecurityContext>& securityContext = ctx->SecurityContext();
  for (const auto& handler : authHandlers_) {
    auto [identity, err] = handler->Authenticate(securityContext);
    // The first error ends the call, even where unauthenticated calls are allowed, and the later
    // handlers are not asked.
    if (err) {
      log::Error("Authentication failed.");
      return bindings::GetDWIXError(err);
    }
    if (identity != nullptr) {
      // Stored before Invoke forwards the same context, so the next provider can read the identity
      // from it.
      securityContext->SetProperty(std::string(AUTHN_IDENTITY_KEY), IdentityProperty(identity));
      return nullptr;
    }
  }
  if (noAuthAllowed) return nullptr;
  log::Info("Could not find supporting authentication handler");
  return bindings::CreateErrorValueFromMessageId(bindings::UNAUTHENTICATED_ERROR_DEF(),
                                                 "dwix.security.authentication.invalid");
}

base::Result<std::shared_ptr<AuthenticationFilter>> NewAuthenticationFilter(
    std::vector<std::shared_ptr<AuthenticationHandler>> authHandlers,
    std::shared_ptr<core::APIProvider> provider, const std::vector<std::string>& filePaths) {
  AuthenticationMaps maps;
  for (const std::string& path : filePaths) {
    if (base::Error err = LoadAuthenticationMetadata(path, maps)) {
      log::Error(err.Text());
      return {nullptr, err};
    }
  }
  // Checked once all files are merged, so a reference may name a scheme that a later file defines
  // under the same component name.
  if (base::Error err = CheckSchemeReferences(maps)) {
    log::Error(err.Text());
    return {nullptr, err};
  }
  // The constructor is private, so std::make_shared could not call it; this friend function can
  // use new.
  return {std::shared_ptr<AuthenticationFilter>(new AuthenticationFilter(
              std::move(authHandlers), std::move(provider), std::move(maps))),
          {}};
}

}  // namespace peldor::dwixruntime::security
