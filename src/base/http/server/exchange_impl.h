// Every member function of Exchange that writes to the stream; included only by the files that
// instantiate Exchange for one stream each. Internal to the engine.
#pragma once

#include <future>
#include <string>
#include <type_traits>

#include "base/http/server/direct_write.h"
#include "base/http/server/exchange.h"

namespace peldor::base::http::engine {

// The first flush goes ahead even with no body pending, since it is what sends the head; later
// empty ones do nothing. A failure stays in failed_, so every later call returns it at once.
template <class Stream>
Error Exchange<Stream>::Flush() {
  if (failed_) return failed_;
  if (status_ == 0) status_ = 200;
  const bool first = !streaming_;
  streaming_ = true;
  if (!first && pending_.empty()) return {};
  switch (mode_) {
    case Mode::kDeferred:
      if (!pending_.empty()) kept_chunks_.push_back(std::move(pending_));
      pending_.clear();
      return {};
    case Mode::kDirect:
      // The pieces only point into out_ and pending_, so pending_ may be cleared only after the
      // send has returned.
      SendDirect(Streamed(pending_, false));
      pending_.clear();
      return failed_;
    case Mode::kPosted: {
      std::string chunk;
      chunk.swap(pending_);
      // The handler's thread blocks in get() until the I/O thread has written the chunk, so out_
      // and failed_ are never used by both at once. Run on the I/O thread itself, this would wait
      // forever.
      std::future<void> done =
          asio::co_spawn(executor_, SendChunkOnIo(std::move(chunk)), asio::use_future);
      done.get();
      return failed_;
    }
  }
  return {};
}

template <class Stream>
void Exchange<Stream>::Finish(bool handler_ok) {
  if (failed_) return;
  if (streaming_) {
    // A handler that failed while streaming leaves the body cut short; the connection closes.
    if (handler_ok) SendDirect(Streamed(pending_, true));
    return;
  }
  SendDirect(Whole(!handler_ok));
}

template <class Stream>
asio::awaitable<void> Exchange<Stream>::SendWhole(bool handler_failed) {
  co_await SendOnIo(Whole(handler_failed));
}

template <class Stream>
asio::awaitable<void> Exchange<Stream>::FinishStream() {
  std::vector<std::string> kept;
  kept.swap(kept_chunks_);
  // What was flushed before an abort still goes out, and the body breaks off after it.
  if (aborted_) failed_ = {};
  for (std::string& chunk : kept) {
    if (failed_) co_return;
    // Each send has to complete before the next chunk is framed, because Streamed clears and
    // refills out_, which the earlier pieces point into.
    co_await SendOnIo(Streamed(chunk, false));
  }
  if (failed_) co_return;
  if (!aborted_) {
    co_await SendOnIo(Streamed(pending_, true));
  } else if (!header_sent_) {
    co_await SendOnIo(Streamed({}, false));  // a head flushed without a body yet
  }
}

// Takes the chunk by value so that the coroutine's frame owns the bytes the pieces point to until
// the write completes.
template <class Stream>
asio::awaitable<void> Exchange<Stream>::SendChunkOnIo(std::string chunk) {
  co_await SendOnIo(Streamed(chunk, false));
}

template <class Stream>
typename Exchange<Stream>::Pieces Exchange<Stream>::Streamed(std::string_view chunk, bool last) {
  out_.clear();
  if (!header_sent_) {
    header_sent_ = true;
    AppendStreamHead(out_, arena_, header_, Shape());
  }
  Pieces pieces;
  // For HTTP/1.1, a 5-byte chunk becomes its size line, the 5 bytes and kChunkEnd, then kLastChunk
  // if it is the last. HTTP/1.0 gets the bare bytes, and a HEAD request the head alone. An empty
  // chunk gets no framing, as a chunk of size zero would end the body.
  const bool chunked = !http10_ && !head_request_;
  if (head_request_) chunk = {};
  if (!chunk.empty() && chunked) AppendChunkSize(out_, chunk.size());
  // Added only once out_ is complete: appending to it later could move its bytes and leave this
  // piece dangling.
  pieces.Add(out_);
  pieces.Add(chunk);
  if (!chunk.empty() && chunked) pieces.Add(kChunkEnd);
  if (last && chunked) pieces.Add(kLastChunk);
  return pieces;
}

template <class Stream>
typename Exchange<Stream>::Pieces Exchange<Stream>::Whole(bool handler_failed) {
  out_.clear();
  Pieces pieces;
  if (handler_failed) {
    AppendFailureAnswer(out_, arena_, header_, Shape(), written_);
    pieces.Add(out_);
    return pieces;
  }
  // For HEAD, pending_ stays empty while written_ still counts what the handler wrote, so both are
  // passed on.
  AppendWholeHead(out_, arena_, header_, Shape(), pending_, written_);
  pieces.Add(out_);
  if (!head_request_) pieces.Add(pending_);
  return pieces;
}

template <class Stream>
asio::awaitable<void> Exchange<Stream>::SendOnIo(Pieces pieces) {
  std::size_t done = 0;
  if constexpr (std::is_same_v<Stream, TcpStream>) {
    done = WriteNow(beast::get_lowest_layer(stream_).socket().native_handle(), pieces.view());
  }
  // What the socket did not take at once.
  Pieces rest;
  // If the socket took 50 bytes of a 20-byte head and a 100-byte body, the head is dropped, done
  // falls to 30, and the body's last 70 bytes remain. On other streams done starts at 0 and
  // everything remains.
  for (const asio::const_buffer& piece : pieces.view()) {
    if (done >= piece.size()) {
      done -= piece.size();
      continue;
    }
    rest.items[rest.count++] = piece + done;
    done = 0;
  }
  if (rest.count == 0) co_return;
  ArmWrite();
  auto [ec, n] = co_await asio::async_write(stream_, rest.view(), kTuple);
  if (ec) failed_ = Error::New("write response: " + ec.message());
}

template <class Stream>
void Exchange<Stream>::SendDirect(const Pieces& pieces) {
  if constexpr (std::is_same_v<Stream, TcpStream>) {
    // After one failure nothing more is sent, since the client may hold only part of the earlier
    // bytes.
    if (failed_) return;
    failed_ = WriteAll(beast::get_lowest_layer(stream_).socket().native_handle(), pieces.view(),
                       write_deadline_);
  }
}

}  // namespace peldor::base::http::engine
