// The agent REST API's OpenAPI 2.0 document, as served at "/swagger.json" and routed by.
#pragma once

#include <string_view>

namespace peldor::oaprestserver::restapi {

extern const std::string_view SwaggerJSON;

}  // namespace peldor::oaprestserver::restapi
