// The combined progress of a lease's transfers, reported to the server while they run: one task
// per item follows the reports of that item's transfer and adds the bytes done to `pos`; a
// reporter sends the percentage of `pos` in `total` to the lease every 2 seconds. A finished
// transfer (its report queue closed) counts in full, one that failed counts no further. A report
// that fails is written to the standard log ("TRELV lease progress: <error>") and ends the
// reports; the transfers go on.
//
// The updater owns its tasks: Done stops and joins every one of them (and so does destruction).
// Call Done after the last transfer has ended: a transfer that still reports into an item has no
// reader left after it and waits until its context ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/done.h"
#include "torvane/trelv/lease.h"

namespace peldor::torvane::trelv {

class LeaseUpdater {
 public:
  // Starts the tasks at once.
  LeaseUpdater(Lease lease, const std::vector<FileItem>& items, base::Clock& clock);
  ~LeaseUpdater();
  LeaseUpdater(const LeaseUpdater&) = delete;
  LeaseUpdater& operator=(const LeaseUpdater&) = delete;

  // Stops the reports and waits until every task has ended. Calling it again does nothing.
  void Done();

 private:
  void waitForProgress(FileItem item);
  void run();

  // The bytes moved so far over all items; only ever added to.
  std::atomic<std::int64_t> pos{0};
  std::int64_t total = 0;
  Lease lease;
  base::DoneSignal done;
  base::Clock& clock_;
  std::vector<std::jthread> tasks_;
};

// The percentage the reporter sends for `pos` bytes of `total`, in 32-bit floating point as the
// server's other clients compute it; 0 when `total` is 0.
std::int32_t ProgressPercent(std::int64_t pos, std::int64_t total);

}  // namespace peldor::torvane::trelv
