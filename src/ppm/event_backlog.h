// One listener's event channel and the events that did not fit in it when they were offered.
//
// An event that finds the channel full, or finds events of its own listener still waiting, waits
// here, and a task of the backlog hands the waiting events to the channel in order as the
// listener makes room. A listener acts on a provider's latest change, so while events wait, a
// later event of a provider takes the place of the one already waiting for it, except that a
// removal is never folded into a later return of the provider: a listener that falls behind sees
// every provider's latest change, none lost, at most two waiting per provider besides the one
// being handed over.
//
// Threads: offer and close are safe from any thread; the task is the backlog's own and is joined
// by close (and the destructor), so neither may run on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>

#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "ppm/ppm.h"

namespace peldor::ppm {

class eventBacklog {
 public:
  // A channel of `capacity` events, and the task that feeds it until `ctx` ends or close();
  // `onHandedOver` is called after each waiting event the channel took.
  eventBacklog(const base::Context& ctx, std::size_t capacity, std::function<void()> onHandedOver);
  ~eventBacklog();
  eventBacklog(const eventBacklog&) = delete;
  eventBacklog& operator=(const eventBacklog&) = delete;

  const base::Chan<Event>& channel() const { return channel_; }
  // True when the channel took the event at once; false when it waits in the backlog.
  bool offer(const Event& e);
  // Closes the channel and ends the task; the events still waiting are lost.
  void close();

 private:
  // Whether `later` may take the place of `earlier`, both of one provider.
  static bool folds(ProviderManagerEvent earlier, ProviderManagerEvent later);
  void handOver(const std::stop_token& stop);

  const base::Chan<Event> channel_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  const std::function<void()> onHandedOver_;

  std::mutex mu_;
  std::condition_variable_any waiting_;
  // The waiting events, oldest first; while `handingOver_` the first one is on its way.
  std::deque<Event> pending_;
  bool handingOver_ = false;
  // The position of the first event of `pending_`, counted since the start, and the position of
  // each provider's last waiting event.
  uint64_t first_ = 0;
  std::unordered_map<pcommon::RsrcId, uint64_t> last_;

  std::jthread task_;
};

}  // namespace peldor::ppm
