// Media types as the OpenAPI server runtime reads and writes them: the codecs it hands to an
// operation (a consumer reads a request body into a record, a producer writes a value into an
// answer), the parsing of a "Content-Type" and the choice of an answer's media type by the
// request's "Accept" header. Pure functions and immutable codecs; safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/header.h"
#include "base/reflect/value.h"

namespace peldor::base::openapi::server {

inline constexpr std::string_view kJSONMime = "application/json";

// Reads `body` into the object `target` refers to.
using Consumer = std::function<Error(std::string_view body, reflect::Value target)>;
// Appends the encoding of the object `value` refers to.
using Producer = std::function<Error(std::string& out, reflect::Value value)>;

// Go's JSON decoding of records, with a nesting limit of 1000 for outside input.
Consumer JSONConsumer();
// The JSON encoding followed by a line feed, with "<", ">" and "&" written as they are.
Producer JSONProducer();

// The media type of a "Content-Type" value in lower case, its parameters checked and dropped
// ("Application/JSON; charset=utf-8" gives "application/json"). The errors are the reasons a
// parse failure names: "mime: no media type", "mime: expected slash after first token",
// "mime: expected token after slash", "mime: unexpected content after media subtype",
// "mime: invalid media parameter".
Result<std::string> ParseMediaType(std::string_view value);

// The media type the answer to a request with the header `header` is written in: without an
// "Accept" header the first offer; otherwise the offer of the highest quality, each offer taking
// the quality of the most specific range that names it (its exact type, then "type/*", then
// "*/*"; quality 0 refuses it); at equal quality an offer matched exactly before one matched by a
// wildcard, then the earlier offer. Offers are compared without their parameters and without
// regard to case. `fallback` when the header accepts none ("" leaves the request unanswerable).
std::string NegotiateContentType(const http::Header& header, const std::vector<std::string>& offers,
                                 std::string fallback);

}  // namespace peldor::base::openapi::server
