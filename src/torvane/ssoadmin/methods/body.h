// The body records of the administration service's methods. All but the login's are the generic
// dal25 body with its request element in "urn:sso". The login body is a record of its own: it
// offers the canonical text of its request, which a holder-of-key signer signs, because the
// service takes the caller's credentials from the signed envelope alone.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/ssoadmin/methods/methods.h"
#include "torvane/ssoadmin/types/method_records.h"
#include "torvane/sts/canonical_body.h"

namespace peldor::torvane::ssoadmin::methods {

#define PELDOR_SSOADMIN_BODY(M, element)                                \
  struct M##Body : dal25::methods::Body<types::M, types::M##Response> { \
    M##Body() : Body(element, kNamespace) {}                            \
  };

PELDOR_SSOADMIN_GENERIC_METHODS(PELDOR_SSOADMIN_BODY)

struct LoginBody : dal25::soap::BodyRecord<LoginBody> {
  std::shared_ptr<types::Login> Req;
  std::shared_ptr<types::LoginResponse> Res;
  std::shared_ptr<dal25::soap::Fault> Fault_;

  // The shared encoder's text of the request alone: the element "Login" without a namespace
  // attribute, holding "_this".
  base::Result<std::string> C14N() const;
};
PELDOR_RECORD(LoginBody, "methods", PELDOR_FIELD(Req, R"(xml:"urn:sso Login,omitempty")"),
              PELDOR_FIELD(Res, R"(xml:"urn:sso LoginResponse,omitempty")"),
              PELDOR_FIELD(Fault_, dal25::soap::kFaultTag))
PELDOR_HOOKS(LoginBody, sts::CanonicalBodyHook<LoginBody>())

}  // namespace peldor::torvane::ssoadmin::methods
