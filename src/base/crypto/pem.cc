/*
 * Converts between raw bytes and PEM text, with base64 done by the shared codec. DecodePEM tries
 * each begin marker in turn and moves on to the next when a candidate proves malformed, so a
 * broken block does not hide a good one after it. EncodePEM writes the form DecodePEM reads.
 */
#include "base/crypto/pem.h"

#include "base/crypto/base64.h"

namespace peldor::base::crypto {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<PEMBlock> DecodePEM(std::string_view text) {
  for (std::size_t at = text.find(kBegin); at != std::string_view::npos;
       at = text.find(kBegin, at + 1)) {
    std::string_view rest = text.substr(at + kBegin.size());
    const std::size_t typeEnd = rest.find(kDashes);
    const std::size_t lineEnd = rest.find('\n');
    // The closing dashes must stand on the begin line itself; otherwise the label would run into
    // the body.
    if (typeEnd == std::string_view::npos ||
        (lineEnd != std::string_view::npos && lineEnd < typeEnd)) {
      continue;
    }
    std::string_view type = rest.substr(0, typeEnd);
    rest.remove_prefix(typeEnd + kDashes.size());
    // Built from the label just read, so a block of one type cannot be closed by the end line of
    // another.
    const std::string endLine = std::string(kEnd) + std::string(type) + std::string(kDashes);
    const std::size_t end = rest.find(endLine);
    if (end == std::string_view::npos) continue;
    std::string body;
    body.reserve(end);
    for (char c : rest.substr(0, end)) {
      if (!IsSpace(c)) body += c;
    }
    auto [bytes, err] = Base64Decode(StdEncoding, body);
    if (err) continue;
    return PEMBlock{std::string(type), std::move(bytes)};
  }
  return std::nullopt;
}

std::string EncodePEM(std::string_view type, std::string_view der) {
  const std::string body = Base64Encode(StdEncoding, der);
  std::string out = std::string(kBegin) + std::string(type) + std::string(kDashes) + "\n";
  // append stops at the end of `body`: 100 characters give lines of 64 and 36, and empty input
  // gives no body line.
  for (std::size_t i = 0; i < body.size(); i += 64) {
    out.append(body, i, 64);
    out += '\n';
  }
  return out + std::string(kEnd) + std::string(type) + std::string(kDashes) + "\n";
}

}  // namespace peldor::base::crypto
