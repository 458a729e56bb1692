// The in-memory store of one API's sessions. It issues random session ids, bounds the sessions
// in total and per user, caps how far ahead a session may expire, tells whether an id is valid
// (recording the access), deletes sessions on request and removes expired ones by itself: one
// timer is armed for the earliest expiration only, so nothing scans periodically.
//
// Every operation takes the store's one lock exclusively for its whole run; the sweep runs on the
// store's own thread under the same lock. Session accessors and the telemetry counters are
// atomics, read without the lock. The clock must outlive the store; the store joins its thread
// when destroyed. Session ids are never logged: the logs carry their Fingerprint (session.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "base/sync/timer.h"
#include "util/recoverable/recoverable.h"
#include "util/sessionmanager/expiration_queue.h"
#include "util/sessionmanager/session.h"

namespace peldor::util::sessionmanager {

inline constexpr int maxSessions = 2000;
inline constexpr int maxSessionsPerUser = 300;
inline constexpr base::Duration maxSessionExpirationDuration = std::chrono::hours(8);
// Random bytes in an id, and the length of their padded URL-safe base64 text.
inline constexpr int sessionIDLength = 32;
inline constexpr int sessionIDBase64PaddedLength = 44;

struct telemetryOfSessionManager {
  std::atomic<int64_t> numSessions{0};
  std::atomic<int64_t> tooManySessions{0};
  std::atomic<int64_t> tooManySessionsPerUser{0};
};

struct Options {
  // The system clock when null.
  base::Clock* Clock = nullptr;
  // What follows a panic of the sweep; ending the process when empty.
  recoverable::ActionOnPanic ActionOnPanic;
};

class SessionManager {
 public:
  explicit SessionManager(Options options = {});
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // A new session for `principal` that expires at `expiration` (at most 8 hours from now).
  // Fails when the store or the user's share of it is full. `ctx` is not consulted.
  base::Result<SessionID> Create(const base::Context& ctx,
                                 std::shared_ptr<const PrincipalInterface> principal,
                                 base::Time expiration);
  // The session of `id`, its last access set to now; "Session ID length invalid", "Session not
  // found" or "Session expired" otherwise. `ctx` is not consulted.
  base::Result<std::shared_ptr<const Session>> Get(const base::Context& ctx, std::string_view id);
  // Ends the session of `id`; an unknown id is logged and otherwise ignored. `ctx` is not
  // consulted.
  void Delete(const base::Context& ctx, std::string_view id);

  // The counters behind the gauges "util.session-manager.*". The gauges show the first store
  // the process made; each store's own counts are here.
  const telemetryOfSessionManager& Telemetry() const { return *tele; }
  // How many users hold at least one session.
  std::size_t UserCount() const;

 private:
  // Removes one session; `expired` tells a sweep's removal from a deletion by request. Caller
  // holds mux.
  void _cleanupSessionFromSessionManager(const SessionID& id, bool expired);
  // Removes every session that has expired and re-arms the timer for the earliest remaining.
  void deleteExpiredSessions();
  // Stops the timer and arms it for `delay`. Caller holds mux.
  void schedule(base::Duration delay);
  void runSweeps();

  base::Clock& clock;
  mutable std::mutex mux;
  std::map<SessionID, std::shared_ptr<Session>, std::less<>> sessions;
  std::map<std::string, int, std::less<>> sessionsPerUser;
  expirationQueue queue;
  base::Timer cleanup;
  // Shared with the gauges, which outlive the store.
  std::shared_ptr<telemetryOfSessionManager> tele = std::make_shared<telemetryOfSessionManager>();
  std::function<void()> sweep;
  base::DoneSignal stop;
  std::jthread sweeper;
};

std::shared_ptr<SessionManager> NewSessionManager(Options options = {});

}  // namespace peldor::util::sessionmanager
