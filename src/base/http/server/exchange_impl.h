// The member functions of Exchange that write to the stream; included only by the files that
// instantiate Exchange for one stream each. Internal to the engine.
#pragma once

#include <future>
#include <string>

#include "base/http/server/exchange.h"

namespace peldor::base::http::engine {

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
    done.get();
  } catch (const std::exception& e) {
    failed_ = Error::New(std::string("write response: ") + e.what());
  }
  return failed_;
}

template <class Stream>
asio::awaitable<void> Exchange<Stream>::SendWhole(bool handler_failed) {
  bhttp::response<bhttp::string_body> res;
  if (handler_failed) {
    res.result(bhttp::status::internal_server_error);
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res.body() = "Internal Server Error\n";
  } else {
    res.result(static_cast<unsigned>(status_ == 0 ? 200 : status_));
    CopyHeader(res);
    if (BodyAllowed(status_) && !header_.Has("Content-Type") && written_ > 0) {
      res.set(bhttp::field::content_type, SniffContentType(head_ ? "" : pending_));
    }
    res.body() = std::move(pending_);
  }
  res.version(http10_ ? 10 : 11);
  res.set(bhttp::field::date, HttpDate());
  res.keep_alive(keep_alive_);
  if (head_) {
    if (!header_.Has("Content-Length") && written_ > 0) res.content_length(written_);
    bhttp::response_serializer<bhttp::string_body> sr(res);
    ArmWrite();
    auto [ec, n] = co_await bhttp::async_write_header(stream_, sr, kTuple);
    if (ec) failed_ = Error::New("write response: " + ec.message());
    co_return;
  }
  if (BodyAllowed(res.result_int())) res.prepare_payload();
  ArmWrite();
  auto [ec, n] = co_await bhttp::async_write(stream_, res, kTuple);
  if (ec) failed_ = Error::New("write response: " + ec.message());
}

template <class Stream>
asio::awaitable<void> Exchange<Stream>::FinishStream() {
  std::string chunk;
  chunk.swap(pending_);
  try {
    for (std::string& kept : kept_chunks_) co_await SendStreamed(std::move(kept));
    co_await SendStreamed(std::move(chunk));
    if (!http10_ && !head_) {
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
    res.version(http10_ ? 10 : 11);
    CopyHeader(res);
    res.set(bhttp::field::date, HttpDate());
    res.keep_alive(keep_alive_ && !http10_);
    if (!http10_ && !head_ && BodyAllowed(status_)) res.chunked(true);
    bhttp::response_serializer<bhttp::empty_body> sr(res);
    ArmWrite();
    co_await bhttp::async_write_header(stream_, sr, asio::use_awaitable);
  }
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
