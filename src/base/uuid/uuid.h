// Random (version 4) UUIDs in their 36-character text form, lower-case hexadecimal in groups of
// 8-4-4-4-12 ("1b4e28ba-2fa1-4d2e-8c0b-7f6a3e5d9c21"), made by base::crypto::NewUUID, for callers
// that have no way to return its error. Safe from several threads at once.
#pragma once

#include <string>

namespace peldor::base::uuid {

// A new random UUID. Throws base::Panic when the random source fails, which OpenSSL reports
// only when the system has no entropy to give.
std::string NewRandom();

}  // namespace peldor::base::uuid
