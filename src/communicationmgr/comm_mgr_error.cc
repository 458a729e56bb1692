/*
 * Builds the component's errors: code, cause and arguments are rendered into one text, and the
 * same three travel as a typed payload that asCommMgrError finds again.
 */
#include "communicationmgr/comm_mgr_error.h"

#include <utility>

namespace peldor::communicationmgr {

base::Error newCommMgrError(errorCode code, base::Error cause,
                            std::map<std::string, std::string> args) {
  std::string text = "CommMgrError:" + code;
  if (cause) text += "; error:" + cause.Text();
  text += "; args:map[";
  bool first = true;
  for (const auto& [key, value] : args) {
    if (!first) text += ' ';
    first = false;
    text += key + ":" + value;
  }
  text += ']';
  // The text is finished by now, so moving code and args into the payload loses nothing.
  return base::Error::WithPayload(std::move(text),
                                  commMgrError{std::move(code), cause, std::move(args)}, cause);
}

const commMgrError* asCommMgrError(const base::Error& err) { return err.As<commMgrError>(); }

}  // namespace peldor::communicationmgr
