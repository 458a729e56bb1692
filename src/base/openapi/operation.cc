/*
 * Composes the text of a response record from operation, status and optional payload.
 */
#include "base/openapi/operation.h"

namespace peldor::base::openapi {

std::string ResponseText(const OperationInfo& op, int status, std::string_view kind,
                         const std::optional<std::string>& payloadJson) {
  std::string text = "[";
  text += op.method;
  text += ' ';
  text += op.path;
  text += "][";
  text += std::to_string(status);
  text += "] ";
  text += op.id;
  text += kind;
  // Written even without a payload, so such texts end in a blank.
  text += ' ';
  if (payloadJson) {
    text += ' ';
    text += *payloadJson;
  }
  return text;
}

}  // namespace peldor::base::openapi
