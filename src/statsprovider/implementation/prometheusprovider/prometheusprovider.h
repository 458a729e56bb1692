// The provider of one DURV metrics endpoint ("DURV"). Its only working operation is
// ExecuteQuery: one GET of the endpoint, prepared once with its bearer token when the provider
// is made, whose answer (Prometheus text) comes back unparsed as the text held by
// ExecuteResult::Response, with the time the body was read in Timestamp and nothing else set.
//
// ExecuteQuery ignores its context and query: the client's whole-request time-out is the only
// limit. It fails with a StatsProviderError (OpID and Messages empty), each failure logged at
// error level without the request's header:
//   - "OtherError" with the client's error text when no answer came (connection, TLS, time-out);
//   - "OtherError" with one space and the standard reason phrase of a status outside 200 to 299
//     (" Forbidden"; a status without a phrase gives " ");
//   - "Invalid Response" when the body cannot be read whole: it breaks off, or grows beyond
//     maxResponseBytes.
// GetStream answers "Error: Not implemented", the other operations the plain "Error: Not
// Supported" (IsAvailable: false with it), nothing sent.
//
// Threads: the provider never changes after construction; any number of ExecuteQuery calls may
// run at once through the shared client (IsNetworkLayerPooled is true), each owning its answer.
#pragma once

#include <cstdint>
#include <memory>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::implementation::prometheusprovider {

// The error code of an answer whose body could not be read.
inline constexpr std::string_view InvalidResponse = "Invalid Response";

// The most body bytes one answer may bring when no other limit is set. An endpoint's whole
// metrics page is held in memory at once; a peer that sends without end must not exhaust it, and
// 64 MiB is far beyond any real page.
inline constexpr std::int64_t defaultMaxResponseBytes = std::int64_t{64} << 20;

struct Config {
  std::shared_ptr<base::http::Client> httpClient;
  // The prepared request, sent as it is on every ExecuteQuery.
  base::http::ClientRequest httpRequest;
  std::int64_t maxResponseBytes = defaultMaxResponseBytes;
};

// Fails with "Invalid arguments while creating new PrometheusProvider" without a client.
base::Result<std::shared_ptr<Interface>> NewPrometheusProvider(Config config);

}  // namespace peldor::statsprovider::implementation::prometheusprovider
