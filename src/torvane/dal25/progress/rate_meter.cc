/*
 * Runs one task per Sink call, which sleeps until a report arrives or the oldest mark in its
 * window ages out. Each pass of the loop expires marks, publishes the rate and then waits, so
 * either wake-up only has to start another pass. The window is local to its task; the atomic rate
 * is what the task shares with the reports.
 */
#include "torvane/dal25/progress/rate_meter.h"

#include <optional>

#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "torvane/dal25/progress/sink_tasks.h"

namespace peldor::torvane::dal25::progress {
namespace {

constexpr base::Duration kWindow = std::chrono::seconds(1);

void Measure(const ReportQueue& in, std::atomic<std::uint64_t>& rate, base::Clock& clock) {
  RateWindow window;
  std::optional<base::Timer> timer;
  for (;;) {
    base::Time now = clock.Now();
    window.Expire(now);
    rate.store(window.Rate());
    // The oldest mark may have changed since the last pass, so its timer is dropped. With an empty
    // window none replaces it, and the select waits on the queue alone.
    timer.reset();
    if (std::optional<base::Time> expiry = window.NextExpiry()) {
      timer.emplace(*expiry - now, clock);
      // The clock may have moved past the expiry while the timer was set (a test clock jumps):
      // such a timer rings late, so the window is looked at again at once.
      if (clock.Now() >= *expiry) continue;
    }
    std::optional<ReportPtr> report;
    base::Select select;
    const int kReport = select.Recv(in, &report);
    if (timer) select.Recv(timer->C());
    base::SelectResult got = select.Wait();
    // The timer rang: the next pass expires the mark and stores the new rate.
    if (got.index != kReport) continue;
    if (!got.ok) return;
    if (const auto* r = dynamic_cast<const ReaderReport*>(report->get())) {
      window.Add(r->Position(), r->At());
    }
  }
}

class RateMeter final : public Sinker {
 public:
  RateMeter(SharedRate rate, base::Clock& clock) : rate_(std::move(rate)), clock_(clock) {}

  ReportQueue Sink() override {
    return tasks_.Start(
        [rate = rate_, &clock = clock_](const ReportQueue& in) { Measure(in, *rate, clock); });
  }

 private:
  SharedRate rate_;
  base::Clock& clock_;
  SinkTasks tasks_;
};

}  // namespace

// Stops at the first mark young enough, so marks must be added in time order.
void RateWindow::Expire(base::Time now) {
  while (!held_.empty() && now - held_.front().at >= kWindow) held_.pop_front();
}

std::uint64_t RateWindow::Rate() const {
  if (held_.empty()) return 0;
  // Marks at 100, 250 and 400 give 300; a single mark is both front and back and gives 0.
  return static_cast<std::uint64_t>(held_.back().pos - held_.front().pos);
}

std::optional<base::Time> RateWindow::NextExpiry() const {
  if (held_.empty()) return std::nullopt;
  return held_.front().at + kWindow;
}

std::shared_ptr<Sinker> NewRateMeter(SharedRate rate, base::Clock& clock) {
  return std::make_shared<RateMeter>(std::move(rate), clock);
}

}  // namespace peldor::torvane::dal25::progress
