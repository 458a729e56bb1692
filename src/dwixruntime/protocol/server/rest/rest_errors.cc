/*
 * Builds the REST layer's runtime errors, each as a list holding exactly one error, so that
 * callers can return it directly where an empty list means success. The named helpers all go
 * through RestError, which completes the message id, and differ only in the id and the arguments
 * they supply.
 */
#include "dwixruntime/protocol/server/rest/rest_errors.h"

#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::protocol::server::rest {
Errors RestError(std::string_view id, l10n::MessageArgs args) {
  // The prefix is added here, so callers pass "param.invalid_value" and not the full id.
  // returnError looks up that full id, so changing the prefix or an id also changes which standard
  // error is sent.
  return {l10n::NewRuntimeError(std::string("dwix.protocol.server.rest.") + std::string(id),
                                std::move(args))};
}

Errors InvalidValue(std::string errMsg) {
  return RestError("param.invalid_value", {{"errMsg", std::move(errMsg)}});
}
// The argument keys, here and in the other helpers, are the names the message text refers to, so
// they must match its placeholders.
Errors InvalidType(std::string paramName, std::string expectedType, std::string errMsg) {
  return RestError("param.invalid_type", {{"paramName", std::move(paramName)},
                                          {"expectedType", std::move(expectedType)},
                                          {"errMsg", std::move(errMsg)}});
}
Errors UnsupportedProperty(std::string arg) {
  return RestError("unsupported_property", {{"arg", std::move(arg)}});
}
Errors NameTypeMapNotFound(std::string paramName) {
  return RestError("param.name_type_map_not_found", {{"paramName", std::move(paramName)}});
}
Errors UnsupportType(std::string dataType) {
  return RestError("param.unsupport_type", {{"dataType", std::move(dataType)}});
}
Errors UnsupportedMediaType() { return RestError("unsupported_media_type"); }
Errors InvalidJsonContent(std::string errMsg) {
  return RestError("invalid_json_content", {{"errMsg", std::move(errMsg)}});
}
Errors BodyParseError(std::string errMsg) {
  return RestError("param.body_parse_error", {{"errMsg", std::move(errMsg)}});
}
Errors BodyFieldParseInvalid() { return RestError("param.bodyfield_parse_invalid"); }
Errors BodyUnexpected(std::string required, std::string type) {
  return RestError("param.body.unexpected",
                   {{"required", std::move(required)}, {"type", std::move(type)}});
}
Errors InvalidArgument(std::string msg) {
  return RestError("param.invalid_argument", {{"msg", std::move(msg)}});
}

}  // namespace peldor::dwixruntime::protocol::server::rest
