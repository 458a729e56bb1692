// The operation "getRsrcTypes" (GET /rsrc-types, any of Basic, SAMLToken, SessionID): lists the
// addressable resource types. It has no responders: its default handler answers 501, after
// authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::rsrc_types {

namespace server = base::openapi::server;

struct GetRsrcTypesParams : server::RequestParams {};

using GetRsrcTypesHandler = std::function<server::Responder(
    const GetRsrcTypesParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetRsrcTypes(GetRsrcTypesHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::rsrc_types
