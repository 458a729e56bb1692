// The runtime errors the REST readers raise (all "dwix.protocol.server.rest." message ids).
// Making one logs its English text at error level.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::protocol::server::rest {

using Errors = std::vector<base::Error>;

// The runtime error "dwix.protocol.server.rest.<id>" with its message arguments.
Errors RestError(std::string_view id, l10n::MessageArgs args = {});

// "Parsing failed because of '<errMsg>'".
Errors InvalidValue(std::string errMsg);
Errors InvalidType(std::string paramName, std::string expectedType, std::string errMsg);
Errors UnsupportedProperty(std::string arg);
Errors NameTypeMapNotFound(std::string paramName);
Errors UnsupportType(std::string dataType);
Errors UnsupportedMediaType();
Errors InvalidJsonContent(std::string errMsg);
Errors BodyParseError(std::string errMsg);
Errors BodyFieldParseInvalid();
Errors BodyUnexpected(std::string required, std::string type);
Errors InvalidArgument(std::string msg);

}  // namespace peldor::dwixruntime::protocol::server::rest
