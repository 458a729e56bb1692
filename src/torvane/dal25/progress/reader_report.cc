#include "torvane/dal25/progress/reader_report.h"

#include <fmt/core.h>

namespace peldor::torvane::dal25::progress {

float ReaderReport::Percentage() const {
  // A size of 0 would give a non-finite number and -1 is a download without a length: neither
  // has a share done to show.
  if (size_ <= 0) return 0;
  return static_cast<float>(pos_) * 100.0f / static_cast<float>(size_);
}

std::string ReaderReport::Detail() const { return FormatRate(rate_->load()); }

std::string FormatRate(std::uint64_t bytes_per_second) {
  // The division is done in single precision, as the shown figure has always been computed.
  const auto rate = static_cast<float>(bytes_per_second);
  if (bytes_per_second >= std::uint64_t{1} << 30) {
    return fmt::format("{:.1f}GiB/s", rate / static_cast<float>(1 << 30));
  }
  if (bytes_per_second >= std::uint64_t{1} << 20) {
    return fmt::format("{:.1f}MiB/s", rate / static_cast<float>(1 << 20));
  }
  if (bytes_per_second >= std::uint64_t{1} << 10) {
    return fmt::format("{:.1f}KiB/s", rate / static_cast<float>(1 << 10));
  }
  return fmt::format("{}B/s", bytes_per_second);
}

}  // namespace peldor::torvane::dal25::progress
