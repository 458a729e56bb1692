// The component's errors: a code from the list below, an optional cause and optional arguments.
// They travel as base::Error whose payload is commMgrError (Error::As<commMgrError>()); callers
// test the code and read the arguments, not the text.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::communicationmgr {

using errorCode = std::string;

inline const errorCode UnsupportedClientSpecErr = "Supplied unsupported ClientSpec";
inline const errorCode ClientSpecDoesNotExistErr = "ClientSpec does not exist";
inline const errorCode AlreadyExistingClientSpecErr = "Already existing ClientSpec error";
inline const errorCode SystemErr = "System error occurred";
inline const errorCode MorrantConfigurationErr = "Morrant configuration error";

struct commMgrError {
  errorCode code;
  base::Error err;
  std::map<std::string, std::string> args;
};

// The error's text is "CommMgrError:" + code, then "; error:" + the cause's text when there is
// a cause, then "; args:map[k1:v1 k2:v2]" with the arguments in ascending key order.
base::Error newCommMgrError(errorCode code, base::Error cause = {},
                            std::map<std::string, std::string> args = {});

// The component's error along the chain of `err`, or nullptr.
const commMgrError* asCommMgrError(const base::Error& err);

}  // namespace peldor::communicationmgr
