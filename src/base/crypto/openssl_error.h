// The text of OpenSSL's most recent error on this thread, for error messages.
#pragma once

#include <string>

namespace peldor::base::crypto {

// `what`, a colon and OpenSSL's reason; clears the thread's error queue.
std::string OpenSSLError(const std::string& what);

}  // namespace peldor::base::crypto
