// The client of a QBX host's dwix JSON-RPC services: one call is one POST of an "invoke"
// request to the host's endpoint and one answer, decoded into the caller's output record or
// turned into an error:
//   - the caller's context ended (before or during the exchange): "TimeOut/Cancelled Context"
//     with the context's error text, counted in
//     "statsprovider.httpinvoker.request-timedout-error-count";
//   - the send failed: "Http Transport layer error" with the client's error text
//     ("...could-not-connect-to-service-error-count");
//   - a status outside 200 to 203: "ServiceNotAvailable" with the code, ":" and the status line
//     ("503:503 Service Unavailable"; "...non-2xx-HTTP-response-error-count");
//   - the body does not decode, breaks off or is longer than the invoker's limit: the decoder's
//     or the reader's own error, not a StatsProviderError;
//   - JSON-RPC and dwix errors in the answer: see reqresphandlers/response.h.
// Tokens travel only in the request body; they are never logged.
//
// An invoker keeps no state between calls: one serves any number of concurrent calls to any
// number of hosts. Counters are got by name, so invokers share them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/reflect/interface.h"
#include "base/sync/context.h"
#include "statsprovider/implementation/invoker/reqresphandlers/input.h"
#include "statsprovider/implementation/invoker/reqresphandlers/response.h"
#include "statsprovider/security_context.h"

namespace peldor::statsprovider::implementation::invoker {

using reqresphandlers::Input;
using reqresphandlers::OutputOf;

// The most bytes of an answer's body an invoker reads unless told otherwise.
inline constexpr std::int64_t kDefaultMaxResponseBytes = std::int64_t{64} << 20;

class Invoker {
 public:
  virtual ~Invoker() = default;
  // Calls `operationId` of `serviceId` at `endpointURL` with `input`; the answer's output goes
  // into the record `output` holds (OutputOf), or nowhere when it holds nothing. Throws
  // base::Panic only for a request it cannot build, which no input of the closed set makes.
  virtual base::Error Invoke(const base::Context& ctx, const DwixSecurityContext& securityContext,
                             std::string_view endpointURL, std::string_view serviceId,
                             std::string_view operationId, const Input& input,
                             const base::reflect::Any& output) = 0;
  // Whether the network layer is shared (one pooled client), so that one provider object may
  // serve several users at once. Never fails.
  virtual base::Result<bool> IsNetworkLayerPooled() const = 0;
};

struct HttpDwixInvokerOptions {
  // Bytes of an answer's body read at most; a longer body fails the call. 0 for no limit.
  std::int64_t maxResponseBytes = kDefaultMaxResponseBytes;
};

std::shared_ptr<Invoker> NewHttpDwixInvoker(std::shared_ptr<base::http::Client> client,
                                            bool isNetworkLayerPooled,
                                            HttpDwixInvokerOptions options = {});

}  // namespace peldor::statsprovider::implementation::invoker
