// The operation "getTsdbSize" (GET /config/tsdb-size, any of Basic, SAMLToken, SessionID): reads
// the size of the time-series store. It has no responders: its default handler answers 501, after
// authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::config_status {

namespace server = base::openapi::server;

struct GetTsdbSizeParams : server::RequestParams {};

using GetTsdbSizeHandler = std::function<server::Responder(
    const GetTsdbSizeParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetTsdbSize(GetTsdbSizeHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::config_status
