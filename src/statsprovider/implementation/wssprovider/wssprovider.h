// The provider of an observability agent ("OBS"). The service never queries an agent: the agent
// pushes its payloads over a websocket that GetStream opens. GetStream dials the agent's URL
// (an HTTP/1.1 upgrade carrying the factory's extra header fields, never offering compression),
// writes the authentication line on the raw byte stream beneath the completed upgrade, and hands
// that stream to the caller in StreamHandler::RawConn (the other members stay empty). From then
// on the agent sends payloads, each a 4-byte big-endian length and that many bytes; the bytes it
// sent right after its answer to the upgrade are the first ones the caller reads. The caller owns
// the connection and closes it.
//
// GetStream fails with a StatsProviderError (OpID and Messages empty):
//   - "TimeOut/Cancelled Context" when the caller's context ended while dialling (tested before
//     anything else; a connection made meanwhile is closed);
//   - "com.tuvora.dwix.std.errors.Unauthenticated" when the agent answers the upgrade with 401,
//     "OtherError" with any other refusal, both logged with the URL and the status;
//   - "OtherError" without a log when no answer came (network, proxy, the 60 s limit of the dial
//     or the dialer's handshake time-out);
//   - with the error of the authentication line (the connection is then closed).
// Every other operation answers the plain "Error: Not Supported" (IsAvailable: false with it),
// nothing sent.
//
// Threads: a provider has no state of its own after construction; any number of GetStream calls
// may run at once, each dialling and owning its own connection (IsNetworkLayerPooled is true).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/header.h"
#include "base/http/websocket/websocket.h"
#include "base/sync/context.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::implementation::wssprovider {

// The limit on one dial, handshake included.
inline constexpr base::Duration reqTimeout = std::chrono::seconds(60);

// Writes the line that authenticates the service on a freshly opened connection.
using WriteFirstPayloadFunc =
    std::function<base::Error(const base::Context& ctx, base::http::RawConn& conn)>;
// The extra header fields of the upgrade request.
using CustomHeadersFunc = std::function<base::http::Header(const base::Context& ctx)>;

struct Config {
  // "ws://host[:port]/observability".
  std::string wssURL;
  // Required; shared by every provider of the factory and never changed after start-up.
  std::shared_ptr<const base::http::WsDialOptions> dialer;
  // Either may be empty: then nothing is written, or no field is added.
  WriteFirstPayloadFunc writeFirstPayload;
  CustomHeadersFunc getCustomHeaders;
};

std::shared_ptr<Interface> NewWssProvider(Config config);

}  // namespace peldor::statsprovider::implementation::wssprovider
