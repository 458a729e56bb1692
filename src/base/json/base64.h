// Standard base64 (RFC 4648, with padding), the form Go's JSON encoder gives byte slices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::json {

void AppendBase64(std::string& out, const std::uint8_t* data, size_t size);
// Decodes `text`, skipping \r and \n as Go does; a bad byte gives Go's
// "illegal base64 data at input byte N".
Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace peldor::base::json
