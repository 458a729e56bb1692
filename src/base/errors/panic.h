// A "must not happen" state. Code logs it at panic level and throws Panic; the recovery
// wrapper around every task and handled item catches it and applies the process-wide action.
// Like Go's panic(v), the value is either a text or an Error. The stack is captured
// where the Panic is constructed, so the log names the function that raised it.
#pragma once

#include <exception>
#include <string>

#include "base/errors/error.h"
#include "base/errors/stack.h"

namespace peldor::base {

class Panic : public std::exception {
 public:
  // Never inlined, so that the one frame Capture(1) leaves out is the constructor's own.
  [[gnu::noinline]] explicit Panic(std::string text)
      : text_(std::move(text)), stack_(StackTrace::Capture(1)) {}
  [[gnu::noinline]] explicit Panic(Error err)
      : text_(err.Text()), err_(std::move(err)), stack_(StackTrace::Capture(1)) {}

  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& Text() const { return text_; }
  // The error value when the panic was raised with one; no error for a text panic.
  const Error& Err() const { return err_; }
  const StackTrace& Stack() const { return stack_; }

 private:
  std::string text_;
  Error err_;
  StackTrace stack_;
};

}  // namespace peldor::base
