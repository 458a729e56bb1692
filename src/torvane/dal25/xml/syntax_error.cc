/*
 * Formats a syntax error's text and wraps both in a base::Error.
 */
#include "torvane/dal25/xml/syntax_error.h"

namespace peldor::torvane::dal25::xml {

std::string SyntaxError::Error() const {
  return "XML syntax error on line " + std::to_string(Line) + ": " + Msg;
}

base::Error NewSyntaxError(std::string msg, int line) {
  SyntaxError e{std::move(msg), line};
  // Taken before e is moved into the payload.
  std::string text = e.Error();
  return base::Error::WithPayload(std::move(text), std::move(e));
}

}  // namespace peldor::torvane::dal25::xml
