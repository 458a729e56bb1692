// Removes an RSA private key's secret from memory once the key is no longer needed.
#pragma once

#include <openssl/types.h>

namespace peldor::util {

// Overwrites with zeros the words of the private exponent and of every prime of `key` (the
// precomputed CRT values are left as they are). `key` is a legacy OpenSSL RSA object, the form
// whose numbers are reachable; null is ignored.
void ScrubRSAPrivateKey(RSA* key);

}  // namespace peldor::util
