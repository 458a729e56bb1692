// The errors the OpenAPI server runtime answers with, and its standard error writer.
//
// An error's answer status is its code: the code of a base::http::StatusError payload; 602 for a
// required value that is missing (base/openapi/model.h); a code of 600 and above (the codes of
// failed validation rules) is answered with status 422 while the body keeps the code. A list of
// validation failures (CompositeValidationError) is answered by its first failure, lists inside
// it opened depth first. Every error is immutable and safe to share between threads.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/server/server.h"

namespace peldor::base::openapi::server {

// The code of a missing required value, and the status of any code of 600 and above.
inline constexpr int kRequiredFailCode = 602;
inline constexpr int kValidationStatus = 422;

// The payload of a 405: the methods the path allows, in the order given.
struct MethodNotAllowedError {
  std::vector<std::string> Allowed;
};

// An error answered with `code` and the text `message`.
Error NewError(int code, std::string message);
// 404 "path <path> was not found".
Error NotFound(std::string_view path);
// 405 "method <method> is not allowed, but [<a,b>] are", with "Allow: <a,b>" on its answer.
Error MethodNotAllowed(std::string_view method, std::vector<std::string> allowed);
// 401 "unauthenticated for <what>" ("invalid credentials", "BasicAuth").
Error Unauthenticated(std::string_view what);
// 406 "unsupported media type requested, only [<offers>] are available".
Error InvalidResponseFormat(const std::vector<std::string>& offers);
// 415 "unsupported media type \"<type>\", only [<allowed>] are allowed".
Error InvalidContentType(std::string_view mediaType, const std::vector<std::string>& allowed);
// 400 "parsing <name> <in> from \"<value>\" failed, because <reason>".
Error ParseError(std::string_view name, std::string_view in, std::string_view value,
                 std::string_view reason);
// 501 with `message`.
Error NotImplemented(std::string message);

// The code an error carries (500 when it carries none), and the status it is answered with.
int CodeOf(const Error& err);
int StatusOf(const Error& err);

// Writes the answer of an error: status (StatusOf), "Content-Type: application/json" and the
// compact body {"code":<code>,"message":"<text>"} without a line feed; no body for HEAD. A
// missing error is answered 500 "Unknown error". The writer leaves the header fields set before
// (a WWW-Authenticate challenge) in place.
void ServeError(http::ResponseWriter& w, const http::Request& request, const Error& err);

// An API's error writer; ServeError unless the API installs another.
using ErrorWriter =
    std::function<void(http::ResponseWriter& w, const http::Request& request, const Error& err)>;

}  // namespace peldor::base::openapi::server
