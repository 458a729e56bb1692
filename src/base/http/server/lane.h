// The server engine's I/O lanes: an I/O context with the one thread that drives it at a time, and
// the watch that moves a lane to another thread when the thread driving it is held up. Internal
// to the engine.
//
// A handler that may block runs on its connection's lane thread, as one that never blocks does:
// most such calls return soon (an answer from a cache, a store that is quick), and a call that
// stays on its thread costs no hand-over at all. Before such a handler runs, its thread lends the
// lane; when the handler returns, the thread takes the lane back and goes on. A lane lent for
// longer than a moment of the watch (the handler really blocks) is taken over by a thread of the
// watch's pool, which drives it from then on; the lending thread then finishes its handler,
// hands what is left of its connection's work to the lane, and leaves it.
//
// Only one thread runs a lane's work at a time, apart from the lent handler, which touches
// nothing of the lane: a connection's state stays serialised without a strand.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/asio/asio.h"
#include "base/http/server/handler_pool.h"
#include "base/http/server/retry_pause.h"

namespace peldor::base::http::engine {

class LaneWatch;

class Lane : public boost::asio::io_context {
 public:
  // A lane starts driven by the thread that calls Drive first.
  explicit Lane(LaneWatch& watch) : boost::asio::io_context(1), watch_(watch) {}

  // Runs the lane's work until this thread loses the lane or the lane stops.
  void Drive();

  // On the thread driving the lane: lends it for a handler that may block; the lease to take it
  // back with.
  std::uint64_t Lend();
  // On the same thread once the handler has returned: true when the thread drives the lane again;
  // false when it was taken over, and the thread must hand its connection's work to the lane and
  // leave it.
  bool Reclaim(std::uint64_t lease);

  // Queued handlers, and the coroutines they hold, are destroyed before the context itself.
  void DropHandlers() { shutdown(); }

 private:
  friend class LaneWatch;

  // Even: driven; odd: lent. Each lend and each take-back or take-over adds one, so a lease names
  // one lending and is never mistaken for a later one.
  std::atomic<std::uint64_t> state_ = 0;
  LaneWatch& watch_;
};

// Looks at the lanes every moment while any of them is lent, and hands a lane lent since the last
// look to a thread of its pool; sleeps while none is lent.
class LaneWatch {
 public:
  // At most `max_threads` threads drive taken-over lanes at once (each of them stays with a
  // blocked handler until that returns); a lane taken over beyond that waits for one. `start`
  // starts them (empty: std::thread). While the system refuses the first of them, a lent lane
  // stays with its lender, which drives it on once its handler has returned; the watch offers
  // the lanes still lent again after a pause (see retry_pause.h), not at every look.
  LaneWatch(int max_threads, StartThread start);
  // Stops looking; the lanes must have stopped, so the pool's threads end.
  ~LaneWatch();
  LaneWatch(const LaneWatch&) = delete;
  LaneWatch& operator=(const LaneWatch&) = delete;

  // The lanes to look at, before the first is lent.
  void Watch(std::vector<Lane*> lanes);

 private:
  friend class Lane;

  // A lane was lent: wakes the watch when it sleeps.
  void Lent() {
    if (asleep_.load()) Wake();
  }
  void Wake();
  void Run();
  // One look at the lanes; true when any was lent, or lent and returned, since the last one.
  bool Look();
  // Hands lane `i`, lent as `state`, to a thread of the pool, unless the pause after a refused
  // thread still lasts.
  void Offer(std::size_t i, std::uint64_t state);
  // Sleeps until a lane is lent or the watch stops.
  void Sleep();

  struct Takeover;

  std::vector<Lane*> lanes_;
  std::vector<std::uint64_t> seen_;     // each lane's state at the last look
  std::vector<std::uint64_t> offered_;  // each lane's last lending handed to the pool
  // After the system refused a thread, no lane is offered before this. A refusal is the host's,
  // not the lane's: another lane would meet it too.
  std::chrono::steady_clock::time_point next_offer_;
  RetryPause offer_pause_;
  std::atomic<bool> asleep_ = false;
  std::mutex mu_;
  std::condition_variable wake_;
  bool woken_ = false;    // guarded by mu_
  bool stopped_ = false;  // guarded by mu_
  std::thread thread_;
  // Declared last, so it ends first: the takeovers it runs end once their lanes stop.
  std::unique_ptr<HandlerPool> pool_;
};

}  // namespace peldor::base::http::engine
