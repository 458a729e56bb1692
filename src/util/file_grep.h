// Line searches in small text files, such as the appliance's build-info file.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::util {

// The longest line read; a longer line is a read error.
inline constexpr std::size_t kMaxGrepLineBytes = 64 * 1024;

// The first line of the file at `path` that contains `search` anywhere, without its line end.
// A missing file gives "" and no error; no matching line gives "" and no error; a failure to
// open or read (a line over kMaxGrepLineBytes included) is returned as the error.
base::Result<std::string> GrepFileForFirstOccurance(const std::string& path,
                                                    std::string_view search);

// Whether the file holds `key` with `value`: the first line that contains `key` is split at
// every `sep`; only a split into exactly two parts whose second part, white space trimmed,
// equals `value` gives true. The part before the separator is not compared. A missing file,
// or no line with the key, gives false and no error.
base::Result<bool> IsKeyValuePairPresent(const std::string& path, std::string_view key,
                                         std::string_view sep, std::string_view value);

}  // namespace peldor::util
