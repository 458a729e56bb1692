// One listener's event channel and the events that did not fit in it when they were offered.
//
// An event that finds the channel full, or finds events of its own listener still waiting, waits
// here, and a task of the backlog hands the waiting events to the channel as the listener makes
// room: each provider's in the order they came, the providers in the order their first waiting
// event came. A listener acts on a provider's latest change, so while a provider's events wait,
// a later one takes the place of the last, except that a return of the provider after its
// removal waits behind the removal, and a removal takes the place of all the provider's events:
// a listener that falls behind learns every provider's latest change, none lost, with at most
// two events waiting per provider.
//
// Threads: offer and close are safe from any thread; the task is the backlog's own and is joined
// by close (and the destructor), so neither may run on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "ppm/ppm.h"

namespace peldor::ppm {

class eventBacklog {
 public:
  // A channel of `capacity` events, and the task that feeds it until `ctx` ends or close().
  eventBacklog(const base::Context& ctx, std::size_t capacity);
  ~eventBacklog();
  eventBacklog(const eventBacklog&) = delete;
  eventBacklog& operator=(const eventBacklog&) = delete;

  const base::Chan<Event>& channel() const { return channel_; }
  // True when the channel took the event at once; false when it waits in the backlog.
  bool offer(const Event& e);
  // Closes the channel and ends the task; the events still waiting are lost.
  void close();

 private:
  // The next waiting event, taken out of the backlog; none once `stop` is asked.
  std::optional<Event> next(const std::stop_token& stop);
  void handOver(const std::stop_token& stop);

  const base::Chan<Event> channel_;
  base::Context ctx_;
  base::CancelFunc cancel_;

  std::mutex mu_;
  std::condition_variable_any waiting_;
  // The providers with waiting events, in the order their first one came, and those events.
  std::deque<pcommon::RsrcId> order_;
  std::unordered_map<pcommon::RsrcId, std::vector<ProviderManagerEvent>> waitingEvents_;
  // An event taken out of the backlog is on its way to the channel.
  bool handingOver_ = false;

  std::jthread task_;
};

}  // namespace peldor::ppm
