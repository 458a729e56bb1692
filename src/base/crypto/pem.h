// The first PEM block of a text (RFC 7468): its type label and the bytes its base64 body holds.
// White space inside the body is ignored; anything before the begin line is skipped. Pure
// function, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace peldor::base::crypto {

struct PEMBlock {
  std::string Type;   // "CERTIFICATE"
  std::string Bytes;  // the decoded body
};

// The first well-formed block, or none when `text` holds no block, its end line is missing or
// does not match, or its body is not base64.
std::optional<PEMBlock> DecodePEM(std::string_view text);

// `der` in a block of `type`, the body in lines of 64 characters.
std::string EncodePEM(std::string_view type, std::string_view der);

}  // namespace peldor::base::crypto
