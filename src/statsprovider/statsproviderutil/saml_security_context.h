// The dwix security context of the providers reached with a SAML bearer token (the NAXT component,
// the peer instance): exactly the keys "schemeId" and "samlToken". It holds a secret: never
// logged. Made whole before it is handed on, so a connector that takes it as one value never
// exposes half of it.
#pragma once

#include <memory>

#include "dwixruntime/core/security_context.h"
#include "statsprovider/security_context.h"

namespace peldor::statsprovider::statsproviderutil {

std::shared_ptr<dwixruntime::core::SecurityContext> NewSamlSecurityContext(SecurityContext sc);

}  // namespace peldor::statsprovider::statsproviderutil
