/*
 * Drives libcurl multi handles from one thread with epoll. Other threads hand it work through a
 * locked queue and an eventfd that wakes it; the thread then runs that work, waits for sockets or
 * the nearest deadline, and passes what happened to libcurl. libcurl answers through two callbacks
 * that record which sockets to watch and when to call again, and finished transfers go to the
 * handle's owner. The handle and socket maps have no lock, so attaching, detaching, kicking and
 * marking as paused must happen on the loop thread, for instance inside posted work.
 */
#include "base/http/client/multi_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace peldor::base::http {

using SteadyTime = std::chrono::steady_clock::time_point;

struct MultiLoop::State {
  int epoll_fd = -1;
  int wake_fd = -1;
  // Guards `posted` and `stopping`, the members other threads change while the loop runs.
  std::mutex mu;
  std::vector<std::function<void()>> posted;
  bool stopping = false;
  std::thread thread;

  struct Multi {
    MultiOwner* owner = nullptr;
    std::optional<SteadyTime> deadline;
    bool paused = false;
  };
  // Loop thread only.
  std::unordered_map<CURLM*, Multi> multis;
  std::unordered_map<curl_socket_t, CURLM*> sockets;

  void Drain(CURLM* multi) {
    auto it = multis.find(multi);
    if (it == multis.end()) return;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) it->second.owner->OnDone(msg);
      // The owner may have detached this handle in OnDone, so the old iterator can't be trusted
      // and the handle must be looked up again before the next message is read.
      it = multis.find(multi);
      if (it == multis.end()) return;
    }
  }

  // Lets libcurl work on one socket or its timer, then reports what finished. The socket and timer
  // callbacks can run inside this call and OnDone after it, so the maps may differ on return.
  void Act(CURLM* multi, curl_socket_t s, int mask) {
    int running = 0;
    curl_multi_socket_action(multi, s, mask, &running);
    Drain(multi);
  }

  void Run() {
    std::vector<epoll_event> events(256);
    for (;;) {
      std::vector<std::function<void()>> work;
      {
        std::lock_guard lock(mu);
        if (stopping) return;
        // Taken out under the lock but run without it, so posted work can itself post more. Once
        // stopping is set, work still queued is not run.
        work.swap(posted);
      }
      for (auto& fn : work) fn();

      SteadyTime now = std::chrono::steady_clock::now();
      int timeout_ms = -1;
      bool any_paused = false;
      for (auto& [multi, m] : multis) {
        any_paused = any_paused || m.paused;
        if (m.deadline) {
          // Rounded up so the loop doesn't wake just before the deadline and spin: 2.3 ms left
          // waits 3 ms. A deadline already past waits 0, and -1 means no deadline at all.
          auto ms = std::chrono::ceil<std::chrono::milliseconds>(*m.deadline - now).count();
          int wait = static_cast<int>(std::max<long long>(0, ms));
          timeout_ms = timeout_ms < 0 ? wait : std::min(timeout_ms, wait);
        }
      }
      // A paused transfer waits for its reader: look again soon.
      if (any_paused) timeout_ms = timeout_ms < 0 ? 2 : std::min(timeout_ms, 2);

      int n = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout_ms);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake_fd) {
          std::uint64_t count;
          // Reading resets the counter; otherwise epoll would report the descriptor again at once.
          [[maybe_unused]] auto r = ::read(wake_fd, &count, sizeof count);
          continue;
        }
        auto s = sockets.find(fd);
        // An earlier event in this batch may have made libcurl drop the socket or the owner detach
        // its handle.
        if (s == sockets.end()) continue;
        int mask = 0;
        if (events[i].events & EPOLLIN) mask |= CURL_CSELECT_IN;
        if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
        if (events[i].events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
        Act(s->second, fd, mask);
      }

      now = std::chrono::steady_clock::now();
      std::vector<CURLM*> due;
      for (auto& [multi, m] : multis) {
        if (m.deadline && *m.deadline <= now) {
          // Cleared before libcurl is called, so a new deadline set during that call is kept. The
          // handles are gathered first because acting on one can change the map being walked.
          m.deadline.reset();
          due.push_back(multi);
        }
      }
      for (CURLM* multi : due) Act(multi, CURL_SOCKET_TIMEOUT, 0);

      std::vector<CURLM*> paused;
      for (auto& [multi, m] : multis) {
        if (m.paused) paused.push_back(multi);
      }
      for (CURLM* multi : paused) {
        auto it = multis.find(multi);
        if (it == multis.end()) continue;
        // The owner's answer decides whether the handle stays paused and is polled again in the
        // next round.
        it->second.paused = it->second.owner->ResumePaused();
      }
    }
  }
};

namespace {

// Set by the constructor before the loop thread starts, so the libcurl callbacks can reach the
// loop's state.
MultiLoop::State* g_state_for_callbacks = nullptr;

int SocketCallback(CURL*, curl_socket_t s, int what, void* userp, void*) {
  auto* state = g_state_for_callbacks;
  auto* multi = static_cast<CURLM*>(userp);
  if (what == CURL_POLL_REMOVE) {
    epoll_ctl(state->epoll_fd, EPOLL_CTL_DEL, s, nullptr);
    state->sockets.erase(s);
    return 0;
  }
  epoll_event ev{};
  ev.data.fd = s;
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) ev.events |= EPOLLIN;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) ev.events |= EPOLLOUT;
  bool known = state->sockets.contains(s);
  state->sockets[s] = multi;
  // The kernel forgets a descriptor once it is closed, while the map may still list its number
  // when a new socket reuses it. If the map guessed wrong, the other operation is tried.
  if (epoll_ctl(state->epoll_fd, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s, &ev) != 0) {
    epoll_ctl(state->epoll_fd, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, s, &ev);
  }
  return 0;
}

// Just records the deadline; the loop calls libcurl later, since calling back into the multi
// handle from here is not allowed. A negative timeout cancels the timer.
int TimerCallback(CURLM* multi, long timeout_ms, void*) {
  auto* state = g_state_for_callbacks;
  auto it = state->multis.find(multi);
  if (it == state->multis.end()) return 0;
  if (timeout_ms < 0) {
    it->second.deadline.reset();
  } else {
    it->second.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  return 0;
}

}  // namespace

MultiLoop& MultiLoop::Shared() {
  static MultiLoop loop;
  return loop;
}

MultiLoop::MultiLoop() : state_(std::make_unique<State>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  state_->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  state_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = state_->wake_fd;
  epoll_ctl(state_->epoll_fd, EPOLL_CTL_ADD, state_->wake_fd, &ev);
  g_state_for_callbacks = state_.get();
  state_->thread = std::thread([s = state_.get()] { s->Run(); });
}

// The flag is set before the wake-up so the woken thread sees it, and the descriptors are closed
// after the join because the thread uses them until it returns.
MultiLoop::~MultiLoop() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
  }
  std::uint64_t one = 1;
  [[maybe_unused]] auto r = ::write(state_->wake_fd, &one, sizeof one);
  state_->thread.join();
  ::close(state_->wake_fd);
  ::close(state_->epoll_fd);
}

void MultiLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(state_->mu);
    state_->posted.push_back(std::move(fn));
  }
  // Written after queuing, so the woken loop finds the work. The counter adds up, so several posts
  // may be handled in one round.
  std::uint64_t one = 1;
  [[maybe_unused]] auto r = ::write(state_->wake_fd, &one, sizeof one);
}

void MultiLoop::Attach(CURLM* multi, MultiOwner* owner) {
  // Entered before the callbacks are installed, since the timer callback ignores a handle it can't
  // find here.
  state_->multis[multi] = State::Multi{owner, std::nullopt, false};
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, SocketCallback);
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, multi);
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, TimerCallback);
}

void MultiLoop::Detach(CURLM* multi) {
  state_->multis.erase(multi);
  // Removing the sockets too keeps events already fetched for them from reaching this handle.
  std::erase_if(state_->sockets, [&](const auto& entry) {
    if (entry.second != multi) return false;
    epoll_ctl(state_->epoll_fd, EPOLL_CTL_DEL, entry.first, nullptr);
    return true;
  });
}

// Gets libcurl to start or continue work without waiting for an event. OnDone may run before this
// returns; a handle that isn't attached is left alone.
void MultiLoop::Kick(CURLM* multi) {
  if (state_->multis.contains(multi)) state_->Act(multi, CURL_SOCKET_TIMEOUT, 0);
}

void MultiLoop::MarkPaused(CURLM* multi) {
  auto it = state_->multis.find(multi);
  if (it != state_->multis.end()) it->second.paused = true;
}

}  // namespace peldor::base::http
