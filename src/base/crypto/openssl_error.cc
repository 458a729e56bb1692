/*
 * Takes the earliest queued code and empties the queue; with nothing queued, `what` comes back
 * unchanged.
 */
#include "base/crypto/openssl_error.h"

#include <openssl/err.h>

namespace peldor::base::crypto {

std::string OpenSSLError(const std::string& what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char reason[256];
  ERR_error_string_n(code, reason, sizeof reason);
  return what + ": " + reason;
}

}  // namespace peldor::base::crypto
