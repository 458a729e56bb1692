// The request layer of the management server's REST services: a JSON request against the
// server's base address, sent through the web-services client, and its answer decoded into a
// record or turned into an ErrHTTPFailure. Stateless; safe from any thread.
#pragma once

#include <boost/url/url.hpp>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::sltservices {

// A request for `method` on `base` with its path set to `service_path` and its raw query to
// `query` (none when empty). `args`, when set, is encoded as the JSON body. "User-Agent",
// "Content-Type" and "Accept" are set on every request. Fails when `args` cannot be encoded.
base::Result<base::http::ClientRequest> createServiceRequest(std::string_view method,
                                                             std::string_view service_path,
                                                             std::string_view query,
                                                             base::reflect::Value args,
                                                             const boost::urls::url& base);

// Sends `request` through `client` under `ctx` and hands the answer to handleServiceResponse.
// Transport failures come back unchanged.
base::Error invokeService(const base::Context& ctx, torvane::dal25::soap::Client& client,
                          base::http::ClientRequest request, base::reflect::Value result);

// Below 300: decodes the body into `result` when it is set (an empty body is a decoding
// failure), else leaves the body unread. 300 and above: an ErrHTTPFailure for `url`.
base::Error handleServiceResponse(const std::string& url, const base::http::ClientResponse& answer,
                                  base::reflect::Value result);

}  // namespace peldor::sltservices
