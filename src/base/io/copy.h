// Copying a byte source into a destination, as transfers into files do.
#pragma once

#include <cstdint>

#include "base/errors/error.h"
#include "base/io/io.h"

namespace peldor::base::io {

// Copies `src` to `dst` until the end of `src`, one write per read (of at most 32 KiB); bytes a
// read returns with its failure are written first. Returns the bytes written and the first
// failure of either side (the end of `src` is none).
Result<std::int64_t> Copy(Writer& dst, Reader& src);

}  // namespace peldor::base::io
