// Reading request texts: queries and form bodies, base64 in both alphabets, and
// JSON literals and numbers as the REST readers take them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"

namespace peldor::dwixruntime::protocol::server::rest {

// Texts by name in request order; an absent entry is a query name without "=".
using QueryValues = std::map<std::string, std::vector<std::optional<std::string>>, std::less<>>;

// The query (without "?") by name. A "+" stays a plus sign; empty parts are skipped; a part
// without "=" has an absent value. Pairs with a malformed escape are left out and the first such
// error is returned.
base::Result<QueryValues> ParseDWIXQuery(std::string_view rawQuery);

// The pairs of a URL-encoded form ("+" is a blank; a pair without "=" has the empty value),
// appended to `out` in order; pairs with a malformed escape are left out and the first such error
// is returned.
base::Error ParseForm(std::string_view text, QueryValues& out);

// Base64 with "=" padding in the standard or the URL-safe alphabet; failures read as Go's
// "illegal base64 data at input byte N".
base::Result<std::vector<uint8_t>> DecodeStdBase64(std::string_view text);
base::Result<std::vector<uint8_t>> DecodeURLBase64(std::string_view text);

// A text read as one JSON value into a boolean, a 64-bit signed integer or a 64-bit float: blanks
// around it are allowed, null gives false or 0; anything else fails with the JSON reader's
// message.
base::Result<bool> ReadJsonBool(std::string_view text);
base::Result<int64_t> ReadJsonInt(std::string_view text);
base::Result<double> ReadJsonFloat(std::string_view text);

}  // namespace peldor::dwixruntime::protocol::server::rest
