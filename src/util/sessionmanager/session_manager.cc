/*
 * Keeps sessions in a map by id, a count per user and a heap by expiration, which change together
 * under mux. Create enters a session in all three and arms the timer when the new one expires
 * first. The timer wakes the sweeper thread, which removes what has expired and arms the timer for
 * the next session. Sweeps and deletions share one removal routine, which panics if map and heap
 * disagree.
 */
#include "util/sessionmanager/session_manager.h"

#include <array>
#include <cstdint>
#include <utility>

#include "base/crypto/base64.h"
#include "base/crypto/random.h"
#include "base/gofmt/rfc3339.h"
#include "base/sync/select.h"
#include "introspect/telemetry.h"
#include "util/sessionmanager/logger.h"

namespace peldor::util::sessionmanager {
namespace {

plogger::Field TimeField(std::string key, base::Time t) {
  return plogger::String(std::move(key),
                         base::gofmt::FormatRFC3339Nano(base::gofmt::InUTC(t)).value);
}

// 32 bytes encode to 44 characters, since each started group of 3 bytes gives 4 (11 groups), and
// Get refuses any other length.
base::Result<SessionID> newSessionID() {
  std::array<std::uint8_t, sessionIDLength> bytes{};
  if (base::Error err = base::crypto::RandomBytes(bytes)) return {"", err};
  return {base::crypto::Base64Encode(base::crypto::URLEncoding, bytes), {}};
}

void registerGauges(const std::shared_ptr<telemetryOfSessionManager>& tele) {
  introspect::GetOrCreateTelemetryGaugeFunc("util.session-manager.num-sessions", [tele] {
    return static_cast<double>(tele->numSessions.load());
  });
  introspect::GetOrCreateTelemetryGaugeFunc("util.session-manager.too-many-sessions", [tele] {
    return static_cast<double>(tele->tooManySessions.load());
  });
  introspect::GetOrCreateTelemetryGaugeFunc(
      "util.session-manager.too-many-sessions-per-user",
      [tele] { return static_cast<double>(tele->tooManySessionsPerUser.load()); });
}

}  // namespace

// The timer starts with the longest possible duration, so it stays quiet until the first
// schedule(). The thread starts in the body, once every member that runSweeps uses has been
// constructed.
SessionManager::SessionManager(Options options)
    : clock(options.Clock != nullptr ? *options.Clock : base::SystemClock()),
      cleanup(base::Duration::max(), clock),
      sweep(recoverable::Func([this] { deleteExpiredSessions(); },
                              options.ActionOnPanic
                                  ? std::move(options.ActionOnPanic)
                                  : recoverable::ActionOnPanic(recoverable::OnPanicExit))) {
  registerGauges(tele);
  sweeper = std::jthread([this] { runSweeps(); });
}

SessionManager::~SessionManager() {
  // The loop in runSweeps ends only on this signal, so without it the join would wait forever.
  // Joining here also ends the thread before the members it uses are destroyed.
  stop.Close();
  sweeper.join();
}

void SessionManager::runSweeps() {
  base::Select wait;
  const int kStop = wait.Recv(stop.C());
  wait.Recv(cleanup.C());
  while (wait.Wait().index != kStop) sweep();
}

base::Result<SessionID> SessionManager::Create(const base::Context&,
                                               std::shared_ptr<const PrincipalInterface> principal,
                                               base::Time expiration) {
  const plogger::Plogger log = Loggers().Logger();
  std::lock_guard lock(mux);
  const base::Time createdAt = clock.Now();
  // The total is checked before the user's share, so a refusal by a full store counts in
  // tooManySessions alone.
  if (sessions.size() >= static_cast<std::size_t>(maxSessions)) {
    tele->tooManySessions.fetch_add(1);
    log.Error("maximum number of sessions reached", plogger::Int("maxSessions", maxSessions));
    return {"", base::Error::New("maximum number of sessions reached")};
  }
  const std::string& user = principal->UserName();
  auto perUser = sessionsPerUser.find(user);
  if (perUser != sessionsPerUser.end() && perUser->second >= maxSessionsPerUser) {
    tele->tooManySessionsPerUser.fetch_add(1);
    log.Error("maximum number of sessions per user reached",
              plogger::Int("maxSessionsPerUser", maxSessionsPerUser));
    return {"", base::Error::New("maximum number of sessions per user reached")};
  }
  const base::Time now = clock.Now();
  // An expiration exactly 8 hours ahead also enters here; its value stays the same but the log
  // line is written. One that is 9 hours ahead becomes 8. A time in the past is accepted as it is
  // and left to the sweep.
  if (expiration - now >= maxSessionExpirationDuration) {
    expiration = now + maxSessionExpirationDuration;
    log.Info("Limit session expiration time", TimeField("expirationTime", expiration));
  }
  // The id is made before any container changes, so a failure of the random source leaves the
  // store as it was.
  auto [id, err] = newSessionID();
  if (err) {
    log.Warn("Error generating SessionID", plogger::Err(err));
    return {"", err};
  }
  auto session = std::make_shared<Session>(principal, createdAt, expiration);
  session->setLastAccessAt(createdAt);
  sessions.emplace(id, std::move(session));
  ++sessionsPerUser[user];
  tele->numSessions.fetch_add(1);
  log.Info("Session created", plogger::String("user", user));

  // The comparison must come before Push, which may move the items and leave this pointer
  // dangling.
  const expirationItem* earliest = queue.Peek();
  const bool first = earliest == nullptr;
  const bool sooner = !first && expiration < earliest->expiration;
  queue.Push({id, expiration});
  // A session that expires later than, or together with, the current earliest is covered by the
  // timer already armed. The delay is negative when the expiration has passed.
  if (first || sooner) schedule(expiration - clock.Now());
  return {std::move(id), {}};
}

base::Result<std::shared_ptr<const Session>> SessionManager::Get(const base::Context&,
                                                                 std::string_view id) {
  const plogger::Plogger log = Loggers().Logger();
  if (id.size() != static_cast<std::size_t>(sessionIDBase64PaddedLength)) {
    log.Debug("Session ID length invalid", plogger::Int("got", static_cast<int64_t>(id.size())),
              plogger::Int("want", sessionIDBase64PaddedLength));
    return {nullptr, base::Error::New("Session ID length invalid")};
  }
  std::lock_guard lock(mux);
  // The map's transparent comparison (std::less<>) lets the string_view be looked up without
  // building a string.
  auto it = sessions.find(id);
  if (it == sessions.end()) {
    log.Debug("Session not found", plogger::String("sessionID", Fingerprint(id)));
    return {nullptr, base::Error::New("Session not found")};
  }
  const base::Time now = clock.Now();
  // At the exact expiration the session is still valid, matching the strict comparison in
  // deleteExpiredSessions. An expired session is refused here but not removed; that is the sweep's
  // task.
  if (now > it->second->Expiration()) {
    log.Debug("Session expired", plogger::String("sessionID", Fingerprint(id)));
    return {nullptr, base::Error::New("Session expired")};
  }
  it->second->setLastAccessAt(now);
  log.Debug("Got session", plogger::String("user", it->second->UserName()));
  return {it->second, {}};
}

// The timer is left alone even if this session was the earliest. It then rings for nothing, and
// that sweep arms it for the next session, if there is one.
void SessionManager::Delete(const base::Context&, std::string_view id) {
  std::lock_guard lock(mux);
  _cleanupSessionFromSessionManager(SessionID(id), false);
  Loggers().Logger().Info("Session deleted", plogger::String("sessionID", Fingerprint(id)));
}

std::size_t SessionManager::UserCount() const {
  std::lock_guard lock(mux);
  // Equals the number of users with sessions because an entry is erased when its count reaches
  // zero.
  return sessionsPerUser.size();
}

void SessionManager::_cleanupSessionFromSessionManager(const SessionID& id, bool expired) {
  const plogger::Plogger log = Loggers().Logger();
  auto it = sessions.find(id);
  if (it == sessions.end()) {
    log.Error("Session not found", plogger::String("sessionID", Fingerprint(id)));
    return;
  }
  // Copied because erasing the map entry may destroy the session that owns the name.
  const std::string user = it->second->UserName();
  sessions.erase(it);
  // With `expired` set, `id` must be the heap's first item, since Pop takes whatever is on top. A
  // deletion by request can hit any position and searches for the id.
  if (!(expired ? queue.Pop() : queue.remove(id))) {
    log.Panic("SessionManager's sessions and queue out of sync");
  }
  auto perUser = sessionsPerUser.find(user);
  if (perUser != sessionsPerUser.end() && --perUser->second <= 0) sessionsPerUser.erase(perUser);
  tele->numSessions.fetch_sub(1);
}

void SessionManager::deleteExpiredSessions() {
  const plogger::Plogger log = Loggers().Logger();
  std::lock_guard lock(mux);
  log.Debug("Removing expired sessions");
  const base::Time now = clock.Now();
  for (;;) {
    const expirationItem* earliest = queue.Peek();
    // With no session left the timer stays unarmed; the next Create finds the queue empty and arms
    // it.
    if (earliest == nullptr) return;
    if (!(earliest->expiration < now)) break;
    // A copy, because the removal below pops the item that `earliest` points to.
    const SessionID id = earliest->id;
    log.Debug("Deleting expired session", plogger::String("sessionID", Fingerprint(id)),
              TimeField("expiration", earliest->expiration));
    _cleanupSessionFromSessionManager(id, true);
  }
  // The queue is not empty here, as the loop was left by the break. A session exactly at its
  // expiration stays in it, so the delay can be zero or less.
  schedule(queue.Peek()->expiration - clock.Now());
}

void SessionManager::schedule(base::Duration delay) {
  cleanup.Stop();
  Loggers().Logger().Info("Scheduling session expiration", plogger::Duration("delay", delay));
  cleanup.Reset(delay);
}

std::shared_ptr<SessionManager> NewSessionManager(Options options) {
  return std::make_shared<SessionManager>(std::move(options));
}

}  // namespace peldor::util::sessionmanager
