// Byte sizes as the JSON-RPC server's options write them: a decimal number with an optional unit,
// where every unit is a power of 1024 whether it is written "K", "KB" or "KiB" ("1MiB" and "1MB"
// are both 1,048,576 bytes). Case does not matter; "B" alone means bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/errors/error.h"

namespace peldor {

base::Result<int64_t> ParseByteSize(std::string_view text);

}  // namespace peldor
