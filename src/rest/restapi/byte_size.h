// Byte sizes as the REST server's options write them: a decimal number, optionally with
// decimals, then at most one blank, then an optional unit letter k, m, g, t or p (either case),
// optionally followed by "i", then an optional "b" (either case). Every unit is a power of 1000,
// with or without the "i": "2KiB" and "2k" are 2,000 bytes, "1MiB" 1,000,000. Anything else is
// refused as "invalid size: '<text>'".
#pragma once

#include <cstdint>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::rest::restapi {

base::Result<int64_t> ParseByteSize(std::string_view text);

}  // namespace peldor::rest::restapi
