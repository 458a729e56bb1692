/*
 * Builds the manager's errors, writing code, cause and arguments into the text and keeping them as
 * a payload that can be found again by type.
 */
#include "streammgr/stream_mgr_error.h"

#include <utility>

#include "base/gofmt/verbs.h"

namespace peldor::streammgr {

base::Error newStreamMgrErr(std::string errorCode, base::Error cause,
                            std::map<std::string, std::string> args) {
  std::string text = "StreamMgrError:" + errorCode;
  if (cause) text += "; error:" + cause.Text();
  text += "; args:" + base::gofmt::V(args);
  // The text is complete before the code and arguments are moved into the payload.
  return base::Error::WithPayload(
      std::move(text), streamMgrErr{std::move(errorCode), cause, std::move(args)}, cause);
}

base::Error newUnsupportedClientSpecErr() { return newStreamMgrErr(UnsupportedClientSpecErr); }

const streamMgrErr* asStreamMgrErr(const base::Error& err) { return err.As<streamMgrErr>(); }

}  // namespace peldor::streammgr
