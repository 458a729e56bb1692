// An error a server answers with a status of its choosing: the status travels as the error's
// payload and the text as the message. A server answers any other error with 500 and its text.
// Immutable, as every Error; safe to share between threads.
#pragma once

#include <string>

#include "base/errors/error.h"

namespace peldor::base::http {

// The payload of an error answered with `Code`.
struct StatusError {
  int Code = 0;
};

// An error whose text is `message` and whose answer has the status `code`.
Error NewStatusError(int code, std::string message);

// The status `err` is answered with: the code of its StatusError, else 500.
int StatusOf(const Error& err);

}  // namespace peldor::base::http
