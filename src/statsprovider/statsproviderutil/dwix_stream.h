// The StreamHandler of a streamed call of a generated dwix client (dwixlib/client/result_stream.h):
// DataChan holds the call's result queue, a base::Chan<T> (none when the call sent nothing because
// its input did not convert), ErrChan its error queue, a base::Chan<base::Error>, and CancelFunc
// its cancellation. The three share the stream: it lives while any of them is held, and when the
// last goes the call is cancelled and its converting task joined.
#pragma once

#include <memory>
#include <utility>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "dwixlib/client/result_stream.h"
#include "statsprovider/stream.h"

namespace peldor::statsprovider::statsproviderutil {

namespace detail {

// The stream with its two queues, so that the handler's members can point into it.
template <class T>
struct HeldStream {
  explicit HeldStream(dwixlib::client::ResultStream<T> s)
      : stream(std::move(s)), errors(stream.Errors()) {
    if (stream.Results()) results = *stream.Results();
  }

  dwixlib::client::ResultStream<T> stream;
  base::Chan<T> results;
  base::Chan<base::Error> errors;
};

}  // namespace detail

template <class T>
StreamHandler StreamHandlerOf(dwixlib::client::ResultStream<T> stream) {
  auto held = std::make_shared<detail::HeldStream<T>>(std::move(stream));
  StreamHandler handler;
  if (held->stream.Results()) {
    handler.DataChan = std::shared_ptr<base::Chan<T>>(held, &held->results);
  }
  handler.ErrChan = std::shared_ptr<base::Chan<base::Error>>(held, &held->errors);
  handler.CancelFunc = [held] { held->stream.Cancel(); };
  return handler;
}

}  // namespace peldor::statsprovider::statsproviderutil
