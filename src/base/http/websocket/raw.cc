// The raw stream of the websocket client's upgrade: bytes read and written on its I/O thread.
#include <algorithm>

#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

Raw::~Raw() {
  // Close aborts on the I/O thread and Stop joins it, so the stream is idle when it is destroyed.
  Close();
  io_->Stop();
}

Result<std::string> Raw::Read(const Context& ctx, std::size_t max) {
  // Bytes left from the handshake go out first, without touching the network: of 10 held, a read
  // of at most 4 returns 4 and leaves 6.
  if (!buffered_.empty()) {
    std::string out = buffered_.substr(0, max);
    buffered_.erase(0, out.size());
    return {out, {}};
  }
  return RunBounded<Result<std::string>>(
      *io_, ctx,
      [](Raw* self, std::size_t limit) -> asio::awaitable<Result<std::string>> {
        std::string out(limit, '\0');
        auto [ec, n] = co_await self->next_.async_read_some(asio::buffer(out), kTuple);
        // The end of the stream also arrives as an error. With the limit raised to at least 1, an
        // empty string therefore never stands for the end.
        if (ec) co_return Result<std::string>{{}, NetError("read", ec)};
        out.resize(n);
        co_return Result<std::string>{std::move(out), {}};
      }(this, std::max<std::size_t>(1, max)),
      [this] { Abort(); });
}

Error Raw::Write(const Context& ctx, std::string_view bytes) {
  std::string copy(bytes);
  return RunBounded<Error>(
      *io_, ctx,
      [](Raw* self, std::string data) -> asio::awaitable<Error> {
        // async_write repeats partial sends until all the data is out or an error stops it.
        auto [ec, n] = co_await asio::async_write(self->next_, asio::buffer(data), kTuple);
        if (ec) co_return NetError("write", ec);
        co_return Error();
      }(this, std::move(copy)),
      [this] { Abort(); });
}

void Raw::Close() {
  PostAndWait(io_->io, [this] { Abort(); });
}

void Raw::Abort() {
  aborted_ = true;
  next_.shutdown();
  next_.close();
}

}  // namespace peldor::base::http::wsdial
