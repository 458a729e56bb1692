/*
 * Builds the errors a request can fail with and turns an error into an HTTP answer. The factories
 * attach a status code through NewError, and CodeOf later reads it back from the payload.
 * ServeError first picks a single failure out of a possibly nested list, then takes both code and
 * text from it, so the two belong to the same failure.
 */
#include "base/openapi/server/errors.h"

#include <tuple>

#include "base/gofmt/quote.h"
#include "base/http/status_error.h"
#include "base/json/escape.h"
#include "base/openapi/model.h"

namespace peldor::base::openapi::server {
namespace {

// Go's %v of a list of texts.
std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  return out + "]";
}

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// The error a list of failures is answered by: its first, lists inside it opened in order.
Error FirstOf(const Error& err) {
  const CompositeValidationError* list = err.As<CompositeValidationError>();
  if (list == nullptr) return err;
  for (const Error& e : list->Errors) {
    // An empty nested list yields an empty error, which is false here, so the search moves on:
    // [[], [A, B]] gives A.
    if (Error first = FirstOf(e)) return first;
  }
  // A list without a failure gives an empty error, which ServeError answers like a missing one.
  return {};
}

}  // namespace

Error NewError(int code, std::string message) {
  return http::NewStatusError(code, std::move(message));
}

Error NotFound(std::string_view path) {
  return NewError(404, "path " + std::string(path) + " was not found");
}

Error MethodNotAllowed(std::string_view method, std::vector<std::string> allowed) {
  // The text is joined before `allowed` is moved into the payload below; afterwards the methods
  // would be gone.
  std::string text =
      "method " + std::string(method) + " is not allowed, but [" + Joined(allowed, ",") + "] are";
  // The payload keeps the methods for the "Allow" field, and the status error passed along
  // supplies the 405 that CodeOf finds.
  return Error::WithPayload(std::move(text), MethodNotAllowedError{std::move(allowed)},
                            NewError(405, ""));
}

Error Unauthenticated(std::string_view what) {
  return NewError(401, "unauthenticated for " + std::string(what));
}

Error InvalidResponseFormat(const std::vector<std::string>& offers) {
  return NewError(406,
                  "unsupported media type requested, only " + ListText(offers) + " are available");
}

Error InvalidContentType(std::string_view mediaType, const std::vector<std::string>& allowed) {
  return NewError(415, "unsupported media type " + gofmt::Quote(mediaType) + ", only " +
                           ListText(allowed) + " are allowed");
}

Error ParseError(std::string_view name, std::string_view in, std::string_view value,
                 std::string_view reason) {
  return NewError(400, "parsing " + std::string(name) + " " + std::string(in) + " from " +
                           gofmt::Quote(value) + " failed, because " + std::string(reason));
}

Error NotImplemented(std::string message) { return NewError(501, std::move(message)); }

// An explicit status is looked for first, so it wins over the validation kinds. A list is not
// opened here and counts as 422.
int CodeOf(const Error& err) {
  if (const auto* status = err.As<http::StatusError>()) return status->Code;
  if (err.As<ValidationFailure>() != nullptr) return kRequiredFailCode;
  if (err.As<CompositeValidationError>() != nullptr) return kValidationStatus;
  return 500;
}

int StatusOf(const Error& err) {
  int code = CodeOf(err);
  return code >= 600 ? kValidationStatus : code;
}

void ServeError(http::ResponseWriter& w, const http::Request& request, const Error& err) {
  Error answered = err ? FirstOf(err) : Error();
  int code = 500;
  std::string_view message = "Unknown error";
  if (answered) {
    code = CodeOf(answered);
    message = answered.Text();
  }
  // The header fields have to be in place before WriteHeader starts the answer.
  w.header().Set("Content-Type", "application/json");
  if (const auto* notAllowed = answered.As<MethodNotAllowedError>()) {
    w.header().Add("Allow", Joined(notAllowed->Allowed, ","));
  }
  w.WriteHeader(code >= 600 ? kValidationStatus : code);
  // Checked after the header is written, so HEAD still gets the status and fields.
  if (request.method == "HEAD") return;
  std::string body = "{\"code\":" + std::to_string(code) + ",\"message\":";
  // Messages can hold quotes, such as the quoted value in ParseError, and must be escaped to keep
  // the body valid JSON.
  json::AppendQuoted(body, message);
  body += '}';
  std::ignore = w.Write(body);  // a client that left has nothing to be told
}

}  // namespace peldor::base::openapi::server
