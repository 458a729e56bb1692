// Runtime errors: how the dwix framework reports its own failures. A runtime error is a
// base::Error whose text is the English message and whose payload is an l10n::Error holding the
// message id and the named arguments, so a caller can re-render it for another language.
//
// Every runtime error is written to the framework logger at error level when it is created,
// also when the caller later treats it as an expected validation result.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::dwixruntime::l10n {

// Named text arguments of a message ("fieldName" -> "id"), filled into its "{fieldName}".
using MessageArgs = std::map<std::string, std::string>;

class Error {
 public:
  Error(std::string id, std::string defaultMessage, MessageArgs args)
      : id_(std::move(id)), defaultMessage_(std::move(defaultMessage)), args_(std::move(args)) {}

  const std::string& ID() const { return id_; }
  // The English message (Go's Error()).
  const std::string& Text() const { return defaultMessage_; }
  const MessageArgs& Args() const { return args_; }

 private:
  std::string id_;
  std::string defaultMessage_;
  MessageArgs args_;
};

// The runtime error `id` with its English text from the runtime catalogue; logged at error level.
base::Error NewRuntimeError(std::string_view id, MessageArgs args = {});
base::Error NewRuntimeErrorNoParam(std::string_view id);

// The runtime error an error carries, or nullptr for any other error.
inline const Error* AsRuntimeError(const base::Error& err) { return err.As<Error>(); }

}  // namespace peldor::dwixruntime::l10n
