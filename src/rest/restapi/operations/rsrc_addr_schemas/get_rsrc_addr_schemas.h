// The operation "getRsrcAddrSchemas" (GET /rsrc-addr-schemas, any of Basic, SAMLToken, SessionID):
// lists the resource-address schemas. It has no responders: its default handler answers 501, after
// authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::rsrc_addr_schemas {

namespace server = base::openapi::server;

struct GetRsrcAddrSchemasParams : server::RequestParams {};

using GetRsrcAddrSchemasHandler =
    std::function<server::Responder(const GetRsrcAddrSchemasParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetRsrcAddrSchemas(GetRsrcAddrSchemasHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::rsrc_addr_schemas
