/*
 * Sets the nesting limit for parsed request bodies and encodes answers as one line of JSON,
 * returning an empty text with the error when encoding fails.
 */
#include "rest/models/model.h"

#include <utility>

namespace peldor::rest::models {

base::json::ParseOptions BodyParseOptions() {
  base::json::ParseOptions options;
  options.max_depth = kMaxBodyDepth;
  return options;
}

base::Result<std::string> ProduceJSON(base::reflect::Value payload) {
  base::json::EncodeOptions options;
  options.escape_html = false;
  std::string out;
  if (base::Error err = base::json::AppendEncoded(out, payload, options)) return {{}, err};
  out += '\n';
  return {std::move(out), {}};
}

}  // namespace peldor::rest::models
