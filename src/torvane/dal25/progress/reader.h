// The progress reader: a byte source that passes another source's bytes through and reports
// how far it has come to a sink, with a transfer rate measured over the last second.
//
// Each report is sent to a tee of the caller's sink and the reader's rate meter, so the reader
// runs two tasks (the tee's and the meter's). Every send waits until the report is taken or the
// call context ends; after that, reports are dropped and the tasks end. Destroying the reader
// closes its queue, if Done did not, and joins both tasks, which first finish handing over the
// report they hold (until the call context ends): a dropped reader leaves no task behind.
//
// A Reader belongs to one thread at a time. The source, the sink's consumer and the clock must
// outlive it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/clock/clock.h"
#include "base/io/io.h"
#include "base/sync/context.h"
#include "torvane/dal25/progress/reader_report.h"
#include "torvane/dal25/progress/report.h"

namespace peldor::torvane::dal25::progress {

class Reader final : public base::io::Reader {
 public:
  ~Reader() override;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads from the source. Data and the end of the data are reported (the position, the size
  // and the time); a failure is returned at once, unreported.
  base::Result<std::size_t> Read(std::span<char> buf) override;
  // Sends the final report, carrying `err`, and closes the queue once it was taken.
  void Done(const base::Error& err);

 private:
  friend std::unique_ptr<Reader> NewReader(const base::Context& ctx, std::shared_ptr<Sinker> s,
                                           base::io::Reader& source, std::int64_t size,
                                           base::Clock& clock);
  Reader(const base::Context& ctx, std::shared_ptr<Sinker> s, base::io::Reader& source,
         std::int64_t size, base::Clock& clock);
  bool Send(base::Error err);

  base::Context ctx_;
  base::io::Reader& source_;
  std::int64_t pos_ = 0;
  const std::int64_t size_;
  base::Clock& clock_;
  SharedRate rate_;
  std::shared_ptr<Sinker> tee_;
  ReportQueue queue_;
};

// A reader of `source` whose reports go to `s`; `size` is the expected total (0 or less when
// it is unknown). Asks `s` for its queue once, here.
std::unique_ptr<Reader> NewReader(const base::Context& ctx, std::shared_ptr<Sinker> s,
                                  base::io::Reader& source, std::int64_t size,
                                  base::Clock& clock = base::SystemClock());

}  // namespace peldor::torvane::dal25::progress
