// The address of one operation call: scheme, host, base path, the path template with its
// parameters put in, and the query.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::openapi {

// Path parameters are escaped so that they stay one path segment each: every byte but letters,
// digits and "-._~" is percent-encoded, and "." and ".." are refused, since they would move the
// request to another path. Query parameters go in name order, escaped the same way (a blank as
// "+"), each only when the writer set it.
Result<std::string> RequestURL(std::string_view scheme, std::string_view host,
                               std::string_view basePath, std::string_view pathPattern,
                               const std::map<std::string, std::string>& pathParams,
                               const std::map<std::string, std::string>& queryParams);

}  // namespace peldor::base::openapi
