// Data streams of providers that push their samples instead of being polled: what GetStream is
// asked for (StreamSpec) and what it hands back (StreamHandler).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json/zoned_time.h"
#include "base/reflect/type_of.h"
#include "statsprovider/erased_ptr.h"

namespace peldor::base::http {
class RawConn;
}  // namespace peldor::base::http

namespace peldor::statsprovider {

// The argument of GetStream; each provider kind says which members it reads.
struct StreamSpec {
  std::int64_t Interval = 0;            // seconds between samples
  std::optional<std::int64_t> Timeout;  // seconds
  std::optional<std::int64_t> Buffer;   // results the stream may hold
  std::string ClientId;                 // the name the stream is created or attached under
  std::optional<base::gofmt::ZonedTime> FromTimestamp;  // where an attached stream starts
};
PELDOR_RECORD(StreamSpec, "statsprovider", PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Timeout, ""),
              PELDOR_FIELD(Buffer, ""), PELDOR_FIELD(ClientId, ""), PELDOR_FIELD(FromTimestamp, ""))

// The answer of GetStream; the members a provider kind does not use stay empty. The caller owns
// the stream: it reads the queues until they close, ends the stream with CancelFunc, and closes
// RawConn when it was given one.
struct StreamHandler {
  // The stream's data queue and its error queue: each a std::shared_ptr to a queue whose
  // element type the provider kind fixes (its header names it), read back with
  // DataChan.Get<Queue>() (null when the queue is of another type).
  StreamQueue DataChan;
  StreamQueue ErrChan;
  // Ends the stream; may be empty.
  std::function<void()> CancelFunc;
  // The raw connection, for providers whose stream the caller reads itself (the observability
  // provider's websocket).
  std::shared_ptr<base::http::RawConn> RawConn;
};

}  // namespace peldor::statsprovider
