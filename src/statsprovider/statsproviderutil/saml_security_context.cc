/*
 * Builds a dwix security context from a provider's credentials, with AccessToken stored under the
 * key "samlToken".
 */
#include "statsprovider/statsproviderutil/saml_security_context.h"

#include <utility>

#include "dwixruntime/bindings/native.h"

namespace peldor::statsprovider::statsproviderutil {

std::shared_ptr<dwixruntime::core::SecurityContext> NewSamlSecurityContext(SecurityContext sc) {
  auto dwixCtx = dwixruntime::core::NewSecurityContextImpl();
  // Taking sc by value lets both strings be moved into the context, not copied.
  dwixCtx->SetProperty("schemeId", dwixruntime::bindings::MakeNative(std::move(sc.SchemeID)));
  dwixCtx->SetProperty("samlToken", dwixruntime::bindings::MakeNative(std::move(sc.AccessToken)));
  return dwixCtx;
}

}  // namespace peldor::statsprovider::statsproviderutil
