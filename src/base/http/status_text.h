// The standard reason phrase of an HTTP status ("OK", "Created", "Internal Server Error"), as
// the registry of HTTP statuses names it; "" for a status without one.
#pragma once

#include <string_view>

namespace peldor::base::http {

std::string_view StatusText(int status);

}  // namespace peldor::base::http
