/*
 * Follows each item on its own thread and reports the sum from one more. The followers turn
 * percentages into bytes and add them to the atomic `pos`, which the reporter reads at each tick.
 * `total` is fixed before any thread starts, and closing `done` wakes them all.
 */
#include "torvane/trelv/lease_updater.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "base/stdlog/stdlog.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"

namespace peldor::torvane::trelv {
namespace {

constexpr base::Duration kReportPeriod = std::chrono::seconds(2);

// `v` truncated toward zero, within the range of I; 0 for a value that is no number.
template <class I>
I Truncate(float v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<float>(std::numeric_limits<I>::min())) {
    return std::numeric_limits<I>::min();
  }
  // As a float the largest value rounds up, for 32 bits to 2147483648, so equality must be caught
  // too: casting it would be undefined.
  if (v >= static_cast<float>(std::numeric_limits<I>::max())) {
    return std::numeric_limits<I>::max();
  }
  return static_cast<I>(v);
}

}  // namespace

std::int32_t ProgressPercent(std::int64_t pos, std::int64_t total) {
  // With nothing to move the percentage is no number; nothing is done of nothing.
  if (total == 0) return 0;
  // Cuts, never rounds up: 2 of 3 gives 200 / 3 = 66.
  return Truncate<std::int32_t>(static_cast<float>(pos * 100) / static_cast<float>(total));
}

LeaseUpdater::LeaseUpdater(Lease l, const std::vector<FileItem>& items, base::Clock& clock)
    : lease(std::move(l)), clock_(clock) {
  for (const FileItem& item : items) total += item.Size;
  tasks_.reserve(items.size() + 1);
  for (const FileItem& item : items) {
    // The thread holds its own copy of the item, on the same report queue, so the caller's vector
    // may go away.
    tasks_.emplace_back([this, item] { waitForProgress(item); });
  }
  tasks_.emplace_back([this] { run(); });
}

LeaseUpdater::~LeaseUpdater() { Done(); }

void LeaseUpdater::Done() {
  // Closing comes first, since the joins would otherwise wait for threads that nobody has told to
  // stop.
  done.Close();
  for (std::jthread& t : tasks_) {
    if (t.joinable()) t.join();
  }
}

void LeaseUpdater::waitForProgress(FileItem item) {
  std::optional<dal25::progress::ReportPtr> report;
  base::Select sel;
  const int kReport = sel.Recv(item.Sink(), &report);
  sel.Recv(done.C());
  std::int64_t counted = 0;
  for (;;) {
    const base::SelectResult r = sel.Wait();
    if (r.index != kReport) return;
    if (!r.ok) {
      // The transfer ended: whatever it reported, the item is moved.
      pos += item.Size - counted;
      return;
    }
    if (*report == nullptr) continue;
    // Bytes already counted stay in `pos`; the rest is never added.
    if ((*report)->Error()) return;
    const float fraction = (*report)->Percentage() / 100.0f;
    const std::int64_t n = Truncate<std::int64_t>(static_cast<float>(item.Size) * fraction);
    // Adds the change only: for size 4, 25% adds 1 and a following 75% adds 2.
    pos += n - counted;
    counted = n;
  }
}

void LeaseUpdater::run() {
  base::Ticker tick(kReportPeriod, clock_);
  base::Select sel;
  const int kTick = sel.Recv(tick.C());
  sel.Recv(done.C());
  for (;;) {
    if (sel.Wait().index != kTick) return;
    const std::int32_t percent = ProgressPercent(pos.load(), total);
    if (base::Error err = lease.Progress(base::Context::Background(), percent)) {
      base::stdlog::Printf("TRELV lease progress: %s", err.Text());
      return;
    }
  }
}

}  // namespace peldor::torvane::trelv
