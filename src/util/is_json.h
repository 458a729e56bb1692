// Whether a text is a JSON object, for values that callers store as JSON text.
#pragma once

#include <string_view>

namespace peldor::util {

// True when `text` is one JSON object (white space around it allowed). Other JSON values,
// null included, and malformed text are not.
bool IsJSON(std::string_view text);

}  // namespace peldor::util
