#include "dwixruntime/l10n/error.h"

#include "dwixruntime/l10n/message_formatter.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::l10n {

base::Error NewRuntimeError(std::string_view id, MessageArgs args) {
  std::string text = DefaultMessageFormatter().GetLocalizedMessage(id, args);
  // The text is an operand, never a format: a message holding "%" is written as it is.
  log::Error(text);
  Error payload(std::string(id), text, std::move(args));
  return base::Error::WithPayload(std::move(text), std::move(payload));
}

base::Error NewRuntimeErrorNoParam(std::string_view id) { return NewRuntimeError(id, {}); }

}  // namespace peldor::dwixruntime::l10n
