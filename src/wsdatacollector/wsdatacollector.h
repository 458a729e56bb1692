// The observability collector of the agent environment: keeps one connection to the
// observability agent behind the agent platform's gateway, logs in on it and hands every record
// the agent sends to the agent-platform dispatcher.
//
// A connection is a websocket upgrade after which both sides exchange raw bytes: the collector
// sends the login record {"userName":..., "password":...} and CR LF once, the agent then writes
// records of a 4-byte big-endian length and that many bytes of JSON
// {"provider": <resource id>, "data": <any JSON>}. Each record goes to the dispatcher as a payload
// of that provider and that data; a record that is not such JSON, or that names no provider (the
// dispatcher could not route it), is logged and skipped. A failed read or a record longer than
// 2 MiB ends the connection and a new one is made at once; a failed dial or login is tried again
// after the reconnect wait. The password is the content of the key file ("gateway" agent
// context, read at every login) or the agent session id ("saltrim"); it is never logged.
//
// Threads: a managing task dials, logs in and starts one reading task per connection; the two
// meet only at a hand-over channel, so a connection is replaced only after its reader ended. The
// returned Handle owns both: destroying it ends them and waits for their end (a dial in progress
// ends with the handshake limit at the latest).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/http/websocket/websocket.h"
#include "base/sync/context.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "util/recoverable/recoverable.h"

namespace peldor::wsdatacollector {

// The longest record read; a longer one ends the connection unread.
inline constexpr std::uint32_t maxPayloadSizeInBytes = 2097152;

// The dial settings of the agent's connection: the environment's proxy, no compression.
base::http::WsDialOptions DefaultDialer();

struct Config {
  // "ws[s]://gateway/.../agents/observability-agent/<SLT id>/".
  std::string ObsEndpointUrl;
  std::string Username;
  // The password in the "saltrim" agent context; a secret.
  std::string AgentSessionID;
  base::http::WsDialOptions Dialer = DefaultDialer();
  // Required.
  std::shared_ptr<oapdatadispatcher::Interface> OapDataDispatcher;
  // "gateway", "saltrim", or anything else, which fails every login.
  std::string PeldorAgentContext;
  // Required.
  util::recoverable::ActionOnPanic ActionOnPanic;
  // The wait after a failed dial or login.
  base::Duration ReconnectWait = std::chrono::seconds(30);
  // Bounds one dial, handshake included.
  base::Duration HandshakeLimit = std::chrono::seconds(60);
  // The password file of the "gateway" agent context.
  std::string PasswordFilePath = "/data/peldor.key";
  // Times the waits and the handshake limit; must outlive the collector.
  base::Clock* Clock = &base::SystemClock();
};

// Owns the collector's tasks.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;

 private:
  struct State;
  friend Handle StartObsDataCollector(const base::Context& ctx, const Config& config);
  std::unique_ptr<State> state_;
};

// Starts the managing task and returns at once; the collector runs until `ctx` ends or the
// handle goes. Logs at panic level (throwing base::Panic) "Error: Arguments cannot be nil,
// interface implementations cannot be nil" without a dispatcher or an action on panic.
Handle StartObsDataCollector(const base::Context& ctx, const Config& config);

}  // namespace peldor::wsdatacollector
