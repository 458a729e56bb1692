/*
 * Decodes answer bodies, taking a blank one as nothing to do.
 */
#include "base/openapi/consume.h"

#include "base/json/decode.h"

namespace peldor::base::openapi {

Error Consume(std::string_view body, reflect::Value target) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
  json::ParseOptions options;
  options.max_depth = 1000;
  // Text after the first value is ignored: {"name":"n"} x decodes.
  options.first_value = true;
  return json::Unmarshal(body, target, options);
}

}  // namespace peldor::base::openapi
