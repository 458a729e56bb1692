// The URL of a host's endpoint from its parts.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::pnet {

// "scheme://host[:port]/path": the host joined with `port` when it is not empty (an IPv6
// address in brackets either way), the path escaped as URLs require. The text is parsed once
// more as a check; a failure gives "" and the parse error.
base::Result<std::string> ConstructHostEndpointUrl(std::string_view scheme,
                                                   std::string_view hostName, std::string_view port,
                                                   std::string_view path);

}  // namespace peldor::pnet
