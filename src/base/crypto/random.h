// Bytes and identifiers from the operating system's cryptographic random source (through
// OpenSSL's generator). Safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/errors/error.h"

namespace peldor::base::crypto {

// Fills `out`; fails only when the generator cannot be seeded.
Error RandomBytes(std::span<std::uint8_t> out);

// A random (version 4, RFC 4122 variant) UUID in its canonical lower-case form of 36
// characters, such as "0f8fad5b-d9cb-469f-a165-70867728950e".
Result<std::string> NewUUID();

}  // namespace peldor::base::crypto
