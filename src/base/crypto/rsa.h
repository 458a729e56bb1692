// RSA PKCS#1 v1.5 signatures with SHA-256. Signing takes a legacy OpenSSL RSA object, the form
// whose numbers a holder can wipe (see util::ScrubRSAPrivateKey), and signs with that object
// itself; verification takes any public key. Safe from any thread for distinct keys; a key is
// only read while it signs.
#pragma once

#include <openssl/types.h>

#include <string>
#include <string_view>

#include "base/crypto/digest.h"
#include "base/errors/error.h"

namespace peldor::base::crypto {

// The signature of the SHA-256 digest `digest` made with `key`.
Result<std::string> SignPKCS1v15(RSA* key, const SHA256Digest& digest);

// No error when `signature` is `key`'s PKCS#1 v1.5 SHA-256 signature of `data`.
Error VerifyPKCS1v15SHA256(EVP_PKEY* key, std::string_view data, std::string_view signature);

}  // namespace peldor::base::crypto
