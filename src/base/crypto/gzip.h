// gzip (RFC 1952) on zlib. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::crypto {

// `data` compressed at zlib's default level in one gzip member.
Result<std::string> Gzip(std::string_view data);

// The bytes of the gzip stream `data`; fails on a damaged stream or when the output would pass
// `max_size` bytes.
Result<std::string> Gunzip(std::string_view data, std::size_t max_size);

}  // namespace peldor::base::crypto
