// Reading percent-encoded request parts the way the router and the binders of the OpenAPI server
// runtime need: a path segment, and the values of a query key. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::openapi::server {

// The decoded text of a path segment ("%2F" gives "/", "+" stays "+"); none when an escape is
// malformed ("%4", "%zz").
std::optional<std::string> PathUnescape(std::string_view segment);

// The decoded values of `key` in the query string `query` (without "?"), in their order: pairs
// split at "&", "+" read as a blank. A pair whose key or value holds a malformed escape is
// skipped; a key without "=" has the empty value.
std::vector<std::string> QueryValues(std::string_view query, std::string_view key);

}  // namespace peldor::base::openapi::server
