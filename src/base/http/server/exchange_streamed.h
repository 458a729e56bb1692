// Exchange's streamed answer (Flush and the chunked writes); included only by the files that
// instantiate Exchange. Internal to the engine.
#pragma once

#include <future>
#include <string>

#include "base/http/server/exchange.h"

namespace peldor::base::http::engine {

// Takes the pending bytes out first, then either keeps them for FinishStream or has the strand
// write them while this thread waits. An empty first flush still goes through, so that the head is
// sent.
template <class Stream>
Error Exchange<Stream>::Flush() {
  if (failed_) return failed_;
  if (status_ == 0) status_ = 200;
  bool first = !streaming_;
  streaming_ = true;
  std::string chunk;
  chunk.swap(pending_);
  if (!first && chunk.empty()) return {};
  if (deferred_) {
    if (!chunk.empty()) kept_chunks_.push_back(std::move(chunk));
    return {};
  }
  std::future<void> done =
      asio::co_spawn(strand_, SendStreamed(std::move(chunk)), asio::use_future);
  try {
    // Rethrows here whatever the coroutine threw, which the handler then gets as an Error.
    done.get();
  } catch (const std::exception& e) {
    failed_ = Error::New(std::string("write response: ") + e.what());
  }
  return failed_;
}

// Kept chunks go out before the pending bytes, in the order they were flushed. If none was written
// yet, the first send also carries the head.
template <class Stream>
asio::awaitable<void> Exchange<Stream>::FinishStream() {
  std::string chunk;
  chunk.swap(pending_);
  try {
    for (std::string& kept : kept_chunks_) co_await SendStreamed(std::move(kept));
    co_await SendStreamed(std::move(chunk));
    // An aborted answer gets no last chunk, so an HTTP/1.1 client can tell that the body was cut
    // short.
    if (!http10_ && !head_ && !aborted_) {
      ArmWrite();
      co_await asio::async_write(stream_, bhttp::make_chunk_last(), asio::use_awaitable);
    }
  } catch (const std::exception& e) {
    failed_ = Error::New(std::string("write response: ") + e.what());
  }
}

template <class Stream>
asio::awaitable<void> Exchange<Stream>::SendStreamed(std::string chunk) {
  if (!header_sent_) {
    header_sent_ = true;
    bhttp::response<bhttp::empty_body> res;
    res.result(static_cast<unsigned>(status_));
    if (!reason_.empty()) res.reason(reason_);
    res.version(http10_ ? 10 : 11);
    CopyHeader(res);
    res.set(bhttp::field::date, HttpDate());
    // Without chunked framing, an HTTP/1.0 client learns where the body ends from the connection
    // closing, so keep-alive is turned off for it.
    res.keep_alive(keep_alive_ && !http10_);
    if (!http10_ && !head_ && BodyAllowed(status_)) res.chunked(true);
    bhttp::response_serializer<bhttp::empty_body> sr(res);
    ArmWrite();
    co_await bhttp::async_write_header(stream_, sr, asio::use_awaitable);
  }
  // An empty chunk must not be framed: its zero size would mark the end of the body.
  if (chunk.empty() || head_) co_return;
  ArmWrite();
  if (http10_) {
    co_await asio::async_write(stream_, asio::buffer(chunk), asio::use_awaitable);
  } else {
    co_await asio::async_write(stream_, bhttp::make_chunk(asio::buffer(chunk)),
                               asio::use_awaitable);
  }
}

}  // namespace peldor::base::http::engine
