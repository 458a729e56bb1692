// The error of malformed XML: its message and the line it was found on. It travels as the
// payload of a base::Error (Error::As<SyntaxError>()).
#pragma once

#include <string>

#include "base/errors/error.h"

namespace peldor::torvane::dal25::xml {

struct SyntaxError {
  std::string Msg;
  int Line = 0;

  // "XML syntax error on line <Line>: <Msg>"
  std::string Error() const;
};

base::Error NewSyntaxError(std::string msg, int line);

}  // namespace peldor::torvane::dal25::xml
