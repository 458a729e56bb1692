/*
 * Runs a probe on a timer thread and ties it to the login and logout requests that pass through
 * RoundTrip. Run loops between the timer and the stop channel. `mu` guards `running_`, `stopping_`
 * and `retired_`, which settle who joins a task's thread: the Stop that ended it or, after a
 * failed probe, a later Start or the destructor.
 */
#include "torvane/session/keepalive/handler.h"

#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/methods/body.h"

namespace peldor::torvane::session::keepalive {
namespace {

constexpr base::Duration kDefaultIdle = std::chrono::minutes(10);

// The API method of a request body, or empty for a body of another kind.
std::string_view MethodOf(const soap::HasFault& req) {
  const auto* body = dynamic_cast<const dal25::methods::BodyBase*>(&req);
  return body == nullptr ? std::string_view() : body->Element();
}

}  // namespace

handler::handler(base::Duration idle_period, std::function<base::Error()> probe, base::Clock& clock)
    : idle(idle_period), send(std::move(probe)), clock_(clock) {}

handler::~handler() {
  Stop();
  // Declared before the lock and so destroyed after it: the jthread's destructor joins once `mu`
  // is free.
  std::shared_ptr<Task> retired;
  std::lock_guard lock(mu);
  retired = std::move(retired_);
}

void handler::Start() {
  // A task that ended after a failed probe: joined when this returns, outside the lock it took
  // last.
  std::shared_ptr<Task> retired;
  {
    std::lock_guard lock(mu);
    if (running_) return;
    retired = std::move(retired_);
    if (idle == base::Duration::zero()) idle = kDefaultIdle;
    running_ = std::make_shared<Task>();
    Task* task = running_.get();
    // The lock is still held here, so a task whose probe fails cannot move `running_` away before
    // `thread` is assigned.
    task->thread = std::jthread([this, task] { Run(task); });
  }
}

void handler::Stop() {
  std::shared_ptr<Task> task;
  {
    std::unique_lock lock(mu);
    // A thread can be joined only once: the first Stop does it, and a concurrent one waits for
    // that to finish.
    if (stopping_) {
      stopped.wait(lock, [&] { return !stopping_; });
      return;
    }
    if (!running_) return;
    task = running_;
    stopping_ = true;
    task->notifyStop.Close();
  }
  // Joined without `mu`: a task with a failed probe takes it before ending, and a probe that logs
  // in through this wrapper takes it in Start. Holding it here would deadlock.
  task->thread.join();
  std::lock_guard lock(mu);
  running_.reset();
  stopping_ = false;
  stopped.notify_all();
}

void handler::Run(Task* task) {
  base::Timer timer(idle, clock_);
  base::Select wait;
  const int kStop = wait.Recv(task->notifyStop);
  wait.Recv(timer.C());
  for (;;) {
    if (wait.Wait().index == kStop) {
      timer.Stop();
      return;
    }
    if (send()) {
      // Back to stopped, unless a Stop under way owns the ending; the thread is joined by the
      // next Start or by the destructor.
      std::lock_guard lock(mu);
      if (running_.get() == task && !stopping_) retired_ = std::move(running_);
      return;
    }
    // Armed only after the probe: with a period of 60 seconds and a probe of 5, probes start 65
    // seconds apart.
    timer.Reset(idle);
  }
}

base::Error HandlerSOAP::RoundTrip(const base::Context& ctx, soap::HasFault& req,
                                   soap::HasFault& res) {
  std::string_view method = MethodOf(req);
  if (method == "Logout") Stop();
  if (base::Error err = roundTripper_->RoundTrip(ctx, req, res)) return err;
  if (method == "Login" || method == "LoginExtensionByCertificate" || method == "LoginByToken") {
    Start();
  }
  return {};
}

std::shared_ptr<HandlerSOAP> NewHandlerSOAP(std::shared_ptr<soap::RoundTripper> c,
                                            base::Duration idle, std::function<base::Error()> send,
                                            Options options) {
  if (!send) {
    // Captures a copy of `c`, since the original is moved into the wrapper below.
    send = [c, timeout = options.ProbeTimeout]() {
      auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), timeout);
      base::Error err = dal25::GetCurrentTime(ctx, *c).err;
      cancel();
      return err;
    };
  }
  base::Clock& clock = options.Clock != nullptr ? *options.Clock : base::SystemClock();
  return std::make_shared<HandlerSOAP>(std::move(c), idle, std::move(send), clock);
}

}  // namespace peldor::torvane::session::keepalive
