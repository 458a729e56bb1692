/*
 * Parses the text and accepts it only when the outermost value is an object.
 */
#include "util/is_json.h"

#include "base/json/parse.h"

namespace peldor::util {

bool IsJSON(std::string_view text) {
  auto [value, err] = base::json::Parse(text);
  return !err && value.IsObject();
}

}  // namespace peldor::util
