// The values of a query key, as the binders of the OpenAPI server runtime read them. Pure
// function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::openapi::server {

// The decoded values of `key` in the query string `query` (without "?"), in their order: pairs
// split at "&", "+" read as a blank. A pair whose key or value holds a malformed escape is
// skipped; a key without "=" has the empty value.
std::vector<std::string> QueryValues(std::string_view query, std::string_view key);

}  // namespace peldor::base::openapi::server
