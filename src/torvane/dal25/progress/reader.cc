/*
 * Passes reads through to the source while counting bytes, and turns the count into reports on one
 * queue that feeds both the caller's sink and the rate meter. Every report shares the reader's
 * rate, so the meter's later updates show in reports already sent.
 */
#include "torvane/dal25/progress/reader.h"

#include "torvane/dal25/progress/rate_meter.h"
#include "torvane/dal25/progress/tee.h"

namespace peldor::torvane::dal25::progress {

// Members are initialised in declaration order: the rate must exist before the meter takes it, and
// the tee before its queue is asked for.
Reader::Reader(const base::Context& ctx, std::shared_ptr<Sinker> s, base::io::Reader& source,
               std::int64_t size, base::Clock& clock)
    : ctx_(ctx),
      source_(source),
      size_(size),
      clock_(clock),
      rate_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      tee_(Tee(std::move(s), NewRateMeter(rate_, clock), ctx)),
      queue_(tee_->Sink()) {}

Reader::~Reader() {
  queue_.Close();
  tee_.reset();
}

base::Result<std::size_t> Reader::Read(std::span<char> buf) {
  auto [n, err] = source_.Read(buf);
  pos_ += static_cast<std::int64_t>(n);
  // Bytes that came with a failure are already in the position, so the report from Done includes
  // them.
  if (err && !err.Is(base::io::Eof())) return {n, err};
  Send({});
  return {n, err};
}

void Reader::Done(const base::Error& err) {
  // If the context ended first, the queue stays open until the destructor closes it.
  if (Send(err)) queue_.Close();
}

bool Reader::Send(base::Error err) {
  return queue_.Send(
      ctx_, std::make_shared<ReaderReport>(pos_, size_, rate_, clock_.Now(), std::move(err)));
}

std::unique_ptr<Reader> NewReader(const base::Context& ctx, std::shared_ptr<Sinker> s,
                                  base::io::Reader& source, std::int64_t size, base::Clock& clock) {
  return std::unique_ptr<Reader>(new Reader(ctx, std::move(s), source, size, clock));
}

}  // namespace peldor::torvane::dal25::progress
