// The manager's errors: a code, an optional cause and optional arguments. They travel as
// base::Error whose payload is streamMgrErr; callers test the code (asStreamMgrErr), not the text.
#pragma once

#include <map>
#include <string>

#include "base/errors/error.h"

namespace peldor::streammgr {

inline const std::string UnsupportedClientSpecErr = "Supplied unsupported ClientSpec";

struct streamMgrErr {
  std::string errorCode;
  base::Error error;
  std::map<std::string, std::string> args;
};

// The text is "StreamMgrError:" + code, then "; error:" + the cause's text when there is a cause,
// then "; args:map[k1:v1 k2:v2]" with the arguments in ascending key order.
base::Error newStreamMgrErr(std::string errorCode, base::Error cause = {},
                            std::map<std::string, std::string> args = {});

// "StreamMgrError:Supplied unsupported ClientSpec; args:map[]".
base::Error newUnsupportedClientSpecErr();

// The manager's error along the chain of `err`, or nullptr.
const streamMgrErr* asStreamMgrErr(const base::Error& err);

}  // namespace peldor::streammgr
