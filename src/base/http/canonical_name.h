// Header names in canonical form: the first letter and each letter after a hyphen in upper
// case, the others in lower case ("dwix-ctx-opid" reads "Dwix-Ctx-Opid").
#pragma once

#include <string>
#include <string_view>

namespace peldor::base::http {

std::string CanonicalHeaderName(std::string_view name);

}  // namespace peldor::base::http
