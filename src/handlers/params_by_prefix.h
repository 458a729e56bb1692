// The resource-id filters a REST query gives in keys made of a prefix, a resource type and an
// optional scheme joined by dots, each value an id value: "type.VM.moid=vm-1", "type.HOST=h-1".
// The filters are outside input: callers hand them to the stores only as bound values.
//
// Pure functions apart from parseParamsByPrefix's one log record; safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/http/url_query.h"
#include "pcommon/rsrc_id.h"

namespace peldor::handlers {

// The prefix that selects the filter keys of a query.
using paramPrefix = std::string_view;
// The prefix every handler uses.
inline constexpr paramPrefix kTypeParamPrefix = "type";

// The text of every filter key or value that breaks the pattern.
inline constexpr std::string_view kExpectedQueryFormat =
    "Input Error! Expected Query format: \"ParamPrefix.<RsrcType>.[Scheme(Optional)]=SOMETHING\"";

// The query of a request URI as received (path and query), read as Go's ParseRequestURI and
// ParseQuery read them: each key's values in query order. Fails, as `parse "<uri>": <reason>`,
// for an empty URI, a control character, a bad escape in the path or a target that is neither
// a path nor has a scheme; and with ParseQuery's error for a ";" separator or a bad escape in
// the query.
base::Result<base::http::QueryValues> getKeyValuesFromRequest(std::string_view requestURI);

// The filters `request`'s query holds under `prefix`. Keys without "." are not filters and are
// skipped. Every other key must be "<prefix>.<type>" or "<prefix>.<type>.<scheme>" with the
// prefix exact (case counts) and the type not empty ("<prefix>.<type>." has an empty scheme),
// and each of its values must be a non-empty id value giving one filter, in the order of the
// values; anything else fails with kExpectedQueryFormat. A query that does not parse is logged
// at error level ("GetKeyValuesFromRequest returned error.", field "error") and its error
// returned. The order of filters across keys is not fixed. A failure returns no filters.
base::Result<std::vector<pcommon::RsrcId>> parseParamsByPrefix(const base::http::Request& request,
                                                               paramPrefix prefix);

}  // namespace peldor::handlers
