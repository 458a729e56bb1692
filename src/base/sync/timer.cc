#include "base/sync/timer.h"

#include <mutex>

#include "base/errors/panic.h"

namespace peldor::base {

struct Timer::State {
  State(Clock& c, Chan<Time> channel) : clock(c), ch(std::move(channel)) {}

  // Caller holds mu. Alarms of earlier generations find a newer generation and do nothing.
  void Start(const std::shared_ptr<State>& self, Duration d) {
    uint64_t gen = ++generation;
    pending = true;
    std::weak_ptr<State> weak = self;
    alarm = clock.AfterFunc(d, [weak, gen] {
      std::shared_ptr<State> s = weak.lock();
      if (!s) return;
      std::lock_guard lock(s->mu);
      if (s->generation != gen) return;
      s->pending = false;
      s->ch.TrySend(s->clock.Now());
    });
  }

  // Caller holds mu.
  bool Stop() {
    ++generation;
    bool was_pending = pending;
    pending = false;
    if (alarm) alarm->Stop();
    alarm.reset();
    bool had_unreceived = ch.TryRecv().has_value();
    return was_pending || had_unreceived;
  }

  std::mutex mu;
  Clock& clock;
  Chan<Time> ch;
  uint64_t generation = 0;  // guarded by mu
  bool pending = false;     // guarded by mu
  std::shared_ptr<Alarm> alarm;
};

Timer::Timer(Duration d, Clock& clock) : ch_(1), state_(std::make_shared<State>(clock, ch_)) {
  std::lock_guard lock(state_->mu);
  state_->Start(state_, d);
}

Timer::~Timer() {
  std::lock_guard lock(state_->mu);
  ++state_->generation;
  if (state_->alarm) state_->alarm->Stop();
}

bool Timer::Stop() {
  std::lock_guard lock(state_->mu);
  return state_->Stop();
}

bool Timer::Reset(Duration d) {
  std::lock_guard lock(state_->mu);
  bool was_active = state_->Stop();
  state_->Start(state_, d);
  return was_active;
}

struct Ticker::State {
  State(Clock& c, Chan<Time> channel) : clock(c), ch(std::move(channel)) {}

  // Caller holds mu.
  void Start(const std::shared_ptr<State>& self, Duration every) {
    if (every <= Duration::zero()) throw Panic("non-positive interval for Ticker");
    period = every;
    next = clock.Monotonic() + period;
    Schedule(self, ++generation);
  }

  // Tick n is due n periods after the start, on the line of the clock's alarms (the system
  // clock's is the steady clock), never on readings of the wall time, so a wall clock set back
  // or forth moves no tick. An alarm that rings late delays only its own tick; the ticks whose
  // time passed meanwhile are not made up in a burst. Caller holds mu.
  void Schedule(const std::shared_ptr<State>& self, uint64_t gen) {
    std::weak_ptr<State> weak = self;
    alarm = clock.AfterFunc(next - clock.Monotonic(), [weak, gen] {
      std::shared_ptr<State> s = weak.lock();
      if (!s) return;
      std::lock_guard lock(s->mu);
      if (s->generation != gen) return;
      // A full channel means the last tick is still unreceived: this one is dropped.
      s->ch.TrySend(s->clock.Now());
      s->next += s->period;
      const Duration now = s->clock.Monotonic();
      if (s->next <= now) s->next += (now - s->next) / s->period * s->period + s->period;
      s->Schedule(s, gen);
    });
  }

  // Caller holds mu.
  void Stop() {
    ++generation;
    if (alarm) alarm->Stop();
    alarm.reset();
  }

  std::mutex mu;
  Clock& clock;
  Chan<Time> ch;
  uint64_t generation = 0;  // guarded by mu
  Duration period{};        // guarded by mu
  Duration next{};          // the due time of the next tick, on Monotonic(); guarded by mu
  std::shared_ptr<Alarm> alarm;
};

Ticker::Ticker(Duration period, Clock& clock)
    : ch_(1), state_(std::make_shared<State>(clock, ch_)) {
  std::lock_guard lock(state_->mu);
  state_->Start(state_, period);
}

Ticker::~Ticker() {
  std::lock_guard lock(state_->mu);
  state_->Stop();
}

void Ticker::Stop() {
  std::lock_guard lock(state_->mu);
  state_->Stop();
}

void Ticker::Reset(Duration period) {
  std::lock_guard lock(state_->mu);
  state_->Stop();
  state_->Start(state_, period);
}

Chan<Time> After(Duration d, Clock& clock) {
  Chan<Time> ch(1);
  clock.AfterFunc(d, [ch, &clock] { ch.TrySend(clock.Now()); });
  return ch;
}

bool Sleep(const Context& ctx, Duration d, Clock& clock) {
  if (ctx.IsDone()) return false;
  if (d <= Duration::zero()) return true;
  Timer timer(d, clock);
  return timer.C().Recv(ctx).ok();
}

}  // namespace peldor::base
