/*
 * Hands the served name and the API object to the shared server base.
 */
#include "oaprestserver/restapi/server.h"

#include <utility>

namespace peldor::oaprestserver::restapi {

Server::Server(std::shared_ptr<operations::OapPeldorAPI> api)
    : APIServer("oap peldor", std::move(api)) {}

}  // namespace peldor::oaprestserver::restapi
