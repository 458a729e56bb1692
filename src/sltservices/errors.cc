/*
 * Each constructor formats a readable text and attaches its struct as the payload, so IsHTTPStatus
 * compares the stored number and needs no parsing of the text.
 */
#include "sltservices/errors.h"

#include <fmt/format.h>

#include <utility>

namespace peldor::sltservices {

base::Error NewHTTPFailure(ErrHTTPFailure failure) {
  // The text is finished before the struct moves into the payload, as the move may empty its
  // strings.
  std::string text = fmt::format("HTTP request failed; url: {}, code: {}, message: '{}'",
                                 failure.URL, failure.Code, failure.Message);
  return base::Error::WithPayload(std::move(text), std::move(failure));
}

base::Error NewUnauthenticated(std::string identity) {
  std::string text = "Authentication failed; " + identity;
  return base::Error::WithPayload(std::move(text), ErrUnauthenticated{std::move(identity)});
}

bool IsHTTPStatus(const base::Error& err, int code) {
  const auto* failure = err.As<ErrHTTPFailure>();
  return failure != nullptr && failure->Code == code;
}

}  // namespace peldor::sltservices
