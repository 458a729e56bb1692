// Compresses one file into gzip format beside it.
#pragma once

#include <string>

#include "base/errors/error.h"

namespace peldor::plogger {

// Writes `src` compressed to `dst` (gzip format, readable by gzip and zcat, with the permissions
// of `src`) and then removes `src`. On failure `src` is kept and no partial `dst` is left behind.
base::Error GzipFile(const std::string& src, const std::string& dst);

}  // namespace peldor::plogger
