// Exchange's whole answer, the writer of a handler that never flushed; included only by the files
// that instantiate Exchange. Internal to the engine.
#pragma once

#include <string>

#include "base/http/server/exchange.h"

namespace peldor::base::http::engine {

// Answers in one go from what the handler left in status_, reason_, header_ and pending_, or with
// a fixed 500 that uses none of them when the handler failed. A HEAD answer ends after its header.
// A failed write is kept in failed_ instead of being thrown.
template <class Stream>
asio::awaitable<void> Exchange<Stream>::SendWhole(bool handler_failed) {
  bhttp::response<bhttp::string_body> res;
  if (handler_failed) {
    res.result(bhttp::status::internal_server_error);
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res.body() = "Internal Server Error\n";
  } else {
    res.result(static_cast<unsigned>(status_ == 0 ? 200 : status_));
    if (!reason_.empty()) res.reason(reason_);
    CopyHeader(res);
    if (BodyAllowed(status_) && !header_.Has("Content-Type") && written_ > 0) {
      res.set(bhttp::field::content_type, SniffContentType(head_ ? "" : pending_));
    }
    // Moved out only here, because the sniffing above still reads pending_.
    res.body() = std::move(pending_);
  }
  res.version(http10_ ? 10 : 11);
  res.set(bhttp::field::date, HttpDate());
  res.keep_alive(keep_alive_);
  if (head_) {
    // The body is not sent, so its length comes from the count of bytes written.
    if (!header_.Has("Content-Length") && written_ > 0) res.content_length(written_);
    bhttp::response_serializer<bhttp::string_body> sr(res);
    ArmWrite();
    auto [ec, n] = co_await bhttp::async_write_header(stream_, sr, kTuple);
    if (ec) failed_ = Error::New("write response: " + ec.message());
    co_return;
  }
  // Sets the Content-Length from the body, which a status without a body must not get.
  if (BodyAllowed(res.result_int())) res.prepare_payload();
  ArmWrite();
  auto [ec, n] = co_await bhttp::async_write(stream_, res, kTuple);
  if (ec) failed_ = Error::New("write response: " + ec.message());
}

}  // namespace peldor::base::http::engine
