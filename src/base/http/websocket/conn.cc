// The websocket client's connection: messages read and written on its I/O thread.
#include <algorithm>

#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

Conn::~Conn() {
  // The abort runs on the I/O thread, where the stream and aborted_ belong. Stop then joins that
  // thread, so no handler is running when the members are destroyed.
  PostAndWait(io_->io, [this] { Abort(); });
  io_->Stop();
}

Error Conn::WriteText(const Context& ctx, std::string_view text) {
  // Set by WriteClose, or by Read once the peer's close has come; either way no text may follow.
  if (close_sent_) return ErrCloseSent;
  std::string copy(text);
  return RunBounded<Error>(
      *io_, ctx,
      [](Conn* self, std::string message) -> asio::awaitable<Error> {
        self->ws_.text(true);
        auto [ec, n] = co_await self->ws_.async_write(asio::buffer(message), kTuple);
        if (ec == websocket::error::closed) co_return ErrCloseSent;
        if (ec.category() == beast::zlib::make_error_code(beast::zlib::error::general).category()) {
          co_return ErrFlateTrailingBytes;
        }
        if (ec) co_return NetError("websocket write", ec);
        co_return Error();
      }(this, std::move(copy)),
      [this] { Abort(); });
}

Result<std::string> Conn::Read(const Context& ctx) {
  return RunBounded<Result<std::string>>(
      *io_, ctx,
      [](Conn* self) -> asio::awaitable<Result<std::string>> {
        beast::flat_buffer buffer;
        auto [ec, n] = co_await self->ws_.async_read(buffer, kTuple);
        if (ec == websocket::error::closed) {
          self->close_sent_ = true;  // the stream answered the peer's close
          const auto& reason = self->ws_.reason();
          // Code 1000 with the reason "bye" gives "websocket: close 1000: bye"; without a reason
          // the text ends after the code.
          std::string text = "websocket: close " + std::to_string(reason.code);
          if (!reason.reason.empty())
            text += ": " + std::string(reason.reason.data(), reason.reason.size());
          co_return Result<std::string>{{}, Error::New(text)};
        }
        if (ec) co_return Result<std::string>{{}, NetError("websocket read", ec)};
        co_return Result<std::string>{beast::buffers_to_string(buffer.data()), {}};
      }(this),
      [this] { Abort(); });
}

Error Conn::WriteClose(int code, std::string_view reason) {
  // The exchange lets one caller through even when two threads close at once. The flag stays set
  // if the send fails, so a second try also gets ErrCloseSent.
  if (close_sent_.exchange(true)) return ErrCloseSent;
  websocket::close_reason why;
  why.code = static_cast<std::uint16_t>(code);
  // A longer reason is cut to the 123 bytes a close frame can hold: control payloads end at 125
  // and the code takes two.
  why.reason.assign(reason.data(), std::min<std::size_t>(reason.size(), why.reason.max_size()));
  // Only the close frame is sent; the peer's answer is read by whoever reads.
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(10));
  Error err = RunBounded<Error>(
      *io_, ctx,
      [](Conn* self, websocket::close_reason r) -> asio::awaitable<Error> {
        auto [ec] = co_await self->ws_.async_close(r, kTuple);
        if (ec && ec != websocket::error::closed && ec != asio::error::eof) {
          co_return NetError("websocket close", ec);
        }
        co_return Error();
      }(this, why),
      [this] { Abort(); });
  cancel();
  return err;
}

Error Conn::Close() {
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
  Error err = RunBounded<Error>(
      *io_, ctx,
      [](Conn* self) -> asio::awaitable<Error> {
        // After an abort there is no socket left to send the alert on, so a repeated Close returns
        // without an error.
        if (self->aborted_) co_return Error();
        auto [ec] = co_await self->ws_.next_layer().async_close_notify(kTuple);
        // Runs before the error check, so the socket is closed whether or not the alert went out.
        self->Abort();
        if (ec) co_return NetError("tls close alert not sent, connection closed anyway", ec);
        co_return Error();
      }(this),
      [this] { Abort(); });
  cancel();
  return err;
}

// Closing the socket makes pending operations finish with an error, which lets RunBounded return.
// The destructor runs this again after Close, so it must bear being repeated.
void Conn::Abort() {
  aborted_ = true;
  ws_.next_layer().shutdown();
  ws_.next_layer().close();
}

}  // namespace peldor::base::http::wsdial
