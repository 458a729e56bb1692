// The session keep-alive: a round-tripper in front of a client's transport that, while the
// client is logged in, sends a cheap probe at a fixed period so the server keeps the session.
// A successful login request through it starts the probing; a logout request (before it is
// sent) or a failed probe stops it. A failed probe is reported nowhere.
//
// Probes are `idle` apart, from the end of one to the start of the next; the first comes `idle`
// after the start. The default probe asks the server for its current time, through the wrapped
// transport, with a deadline of its own.
//
// Threads: one timer task per wrapper while it runs, owned and joined by it. Requests of any
// number of threads pass through RoundTrip at once; only a logout waits, for a probe under way.
// Start never waits: during a Stop it returns at once and the keep-alive ends stopped (a probe
// whose transport logs in again through this wrapper would otherwise wait for itself).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::torvane::session::keepalive {

namespace soap = dal25::soap;

struct Options {
  // Drives the period; the system clock when null. It must outlive the wrapper.
  base::Clock* Clock = nullptr;
  // The deadline of the default probe's request.
  base::Duration ProbeTimeout = std::chrono::seconds(60);
};

// The probing itself: Start, Stop and the timer task.
class handler {
 public:
  // `idle` 0 means 600 seconds.
  handler(base::Duration period, std::function<base::Error()> probe, base::Clock& clock);
  ~handler();
  handler(const handler&) = delete;
  handler& operator=(const handler&) = delete;

  // Starts probing unless it runs (the running timer is not shifted) or a stop is under way.
  void Start();
  // Stops probing, waiting for a probe under way to finish.
  void Stop();

 private:
  struct Task {
    base::Chan<bool> notifyStop;  // closed to stop the task
    std::jthread thread;
  };
  void Run(Task* task);

  std::mutex mu;
  std::condition_variable stopped;
  std::shared_ptr<Task> running_;  // present exactly while the keep-alive runs
  bool stopping_ = false;
  std::shared_ptr<Task> retired_;  // a task that ended after a failed probe, to be joined
  base::Duration idle;
  std::function<base::Error()> send;
  base::Clock& clock_;
};

class HandlerSOAP final : public soap::RoundTripper, public handler {
 public:
  HandlerSOAP(std::shared_ptr<soap::RoundTripper> roundTripper, base::Duration period,
              std::function<base::Error()> probe, base::Clock& clock)
      : handler(period, std::move(probe), clock), roundTripper_(std::move(roundTripper)) {}

  // A logout request stops the probing first; a successful login request starts it.
  base::Error RoundTrip(const base::Context& ctx, soap::HasFault& req,
                        soap::HasFault& res) override;

 private:
  std::shared_ptr<soap::RoundTripper> roundTripper_;
};

// A keep-alive around `c` with period `idle` and probe `send`; without a probe, the server's
// current time through `c`.
std::shared_ptr<HandlerSOAP> NewHandlerSOAP(std::shared_ptr<soap::RoundTripper> c,
                                            base::Duration idle,
                                            std::function<base::Error()> send = nullptr,
                                            Options options = {});

}  // namespace peldor::torvane::session::keepalive
