/*
 * Builds a call's URL in one pass: the paths are joined first, then placeholders are filled with
 * escaped values, then the query is appended. The scheme, host and both paths go in as given; only
 * parameter names and values in the query, and values in the path, are escaped.
 */
#include "base/openapi/target.h"

namespace peldor::base::openapi {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEscaped(std::string& out, std::string_view text, bool blankAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The unsigned type keeps both table indexes within 0 to 15: byte 0xE9 gives kHex[14] and
  // kHex[9], so "%E9".
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

// Leaves exactly one slash at the seam if the path starts with at most one: "/api/" and "/pets"
// give "/api/pets", and an empty base gives "/pets".
std::string JoinPath(std::string_view basePath, std::string_view path) {
  std::string out;
  if (basePath.empty() || basePath.front() != '/') out += '/';
  out += basePath;
  while (!out.empty() && out.back() == '/') out.pop_back();
  if (path.empty() || path.front() != '/') out += '/';
  out += path;
  return out;
}

}  // namespace

Result<std::string> RequestURL(std::string_view scheme, std::string_view host,
                               std::string_view basePath, std::string_view pathPattern,
                               const std::map<std::string, std::string>& pathParams,
                               const std::map<std::string, std::string>& queryParams) {
  std::string path = JoinPath(basePath, pathPattern);
  for (const auto& [name, value] : pathParams) {
    // Escaping would leave dots as they are, so these two values have to be refused here.
    if (value == "." || value == "..") {
      return {{}, Error::New("path parameter \"" + name + "\" cannot be \"" + value + "\"")};
    }
    const std::string placeholder = "{" + name + "}";
    std::string escaped;
    AppendEscaped(escaped, value, false);
    // The search resumes behind the inserted value, and braces in a value are escaped, so a value
    // is not itself expanded.
    for (size_t at = path.find(placeholder); at != std::string::npos;
         at = path.find(placeholder, at + escaped.size())) {
      path.replace(at, placeholder.size(), escaped);
    }
  }
  std::string url = std::string(scheme) + "://" + std::string(host) + path;
  char separator = '?';
  for (const auto& [name, value] : queryParams) {
    url += separator;
    separator = '&';
    AppendEscaped(url, name, true);
    url += '=';
    AppendEscaped(url, value, true);
  }
  return {std::move(url), {}};
}

}  // namespace peldor::base::openapi
