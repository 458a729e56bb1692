// The reports of a progress reader (reader.h): where the reader stood when the report was made,
// and the reader's rate as it is when the report is read.
//
// A report is immutable and may be read from any thread; the rate it shows may change between
// two reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "torvane/dal25/progress/report.h"

namespace peldor::torvane::dal25::progress {

// Bytes per second, written by the rate meter and read by every report of the reader.
using SharedRate = std::shared_ptr<std::atomic<std::uint64_t>>;

class ReaderReport final : public Report {
 public:
  ReaderReport(std::int64_t pos, std::int64_t size, SharedRate rate, base::Time at, base::Error err)
      : pos_(pos), size_(size), rate_(std::move(rate)), at_(at), err_(std::move(err)) {}

  // pos × 100 ÷ size; 0 while the size is unknown (0 or less).
  float Percentage() const override;
  // The reader's rate now, as FormatRate writes it.
  std::string Detail() const override;
  base::Error Error() const override { return err_; }

  std::int64_t Position() const { return pos_; }
  std::int64_t Size() const { return size_; }
  base::Time At() const { return at_; }

 private:
  std::int64_t pos_;
  std::int64_t size_;
  SharedRate rate_;
  base::Time at_;
  base::Error err_;
};

// A rate in bytes per second as text, in the largest binary unit it reaches: "3.0MiB/s",
// "1.5KiB/s", "512B/s".
std::string FormatRate(std::uint64_t bytes_per_second);

}  // namespace peldor::torvane::dal25::progress
