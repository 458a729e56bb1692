// Entity tables: the five entities every XML reader knows, and the HTML 4.01 character entities
// a caller may hand a Decoder as its Entity table. Built once; read-only.
#pragma once

#include <map>
#include <string>

namespace peldor::torvane::dal25::xml {

using EntityMap = std::map<std::string, std::string, std::less<>>;

// "lt", "gt", "amp", "apos" and "quot" to their character codes.
const std::map<std::string, char32_t, std::less<>>& entity();

// The 252 character entity references of HTML 4.01 ("nbsp" to "euro") to their UTF-8 text.
const EntityMap& HTMLEntity();

}  // namespace peldor::torvane::dal25::xml
