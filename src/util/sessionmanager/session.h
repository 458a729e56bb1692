// One API session: who it stands for, when it was made, when it was last used and when it
// expires. Sessions are made and kept by SessionManager (session_manager.h); callers get shared
// read access. Everything but the last access is fixed at creation; the last access is an atomic
// cell, so LastAccessAt is safe from any thread without the store's lock.
//
// A session id is a bearer credential: it is never logged or put into an error text. Logs that
// must tell sessions apart write Fingerprint(id) instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::util::sessionmanager {

using SessionID = std::string;

// What a session stands for: an authenticated user and its groups.
class PrincipalInterface {
 public:
  virtual ~PrincipalInterface() = default;
  virtual const std::vector<std::string>& GroupNames() const = 0;
  virtual const std::string& UserName() const = 0;
};

class Session {
 public:
  Session(std::shared_ptr<const PrincipalInterface> who, base::Time created, base::Time expires);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  base::Time CreatedAt() const { return createdAt; }
  // The time of the last successful lookup (the creation time before any).
  base::Time LastAccessAt() const;
  base::Time Expiration() const { return expiration; }
  const std::string& UserName() const { return principal->UserName(); }
  const std::vector<std::string>& GroupNames() const { return principal->GroupNames(); }

  void setLastAccessAt(base::Time t);

 private:
  std::shared_ptr<const PrincipalInterface> principal;
  base::Time createdAt;
  // Nanoseconds since the Unix epoch; zero is the zero time.
  std::atomic<int64_t> lastAccessAt{0};
  base::Time expiration;
};

// The first 8 hex digits of the SHA-256 of `id`: enough to follow one session through the logs,
// of no use for presenting it.
std::string Fingerprint(std::string_view id);

}  // namespace peldor::util::sessionmanager
