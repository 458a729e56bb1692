// Sessions kept by the client alone, in a cookie whose value the server signs: the server keeps no
// session state, and reads back only the cookies it wrote itself not longer ago than their
// maximum age.
//
// The signing key is 32 bytes from the system's random source, made by each store when it is
// first used and kept only in memory: a new store (a restart of the process) cannot read the
// cookies of an earlier one. The cookie carries the session's values readable by the client;
// keep nothing secret in them.
//
// Cookie value: base64url(values as a query text) "." unix seconds of the save "."
// base64url(HMAC-SHA256 over the cookie's name, the time and the encoded values).
//
// Threads: Get and Save may be called from any number of threads at once; a Session belongs to
// the caller.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/header.h"

namespace peldor::base::signedcookie {

// A session's values by name.
using Values = std::map<std::string, std::string>;

struct Session {
  std::string name{};  // the cookie's name
  Values values{};
  // True when no readable cookie carried the session.
  bool is_new = true;
};

struct Options {
  // The cookie's path and maximum age; a cookie older than the age is read as no cookie.
  std::string path = "/";
  std::int64_t max_age_seconds = 30 * 24 * 3600;
  // Dates the cookies and judges their age; must outlive the store.
  const Clock* clock = &SystemClock();
};

class Store {
 public:
  explicit Store(Options options = {});
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The session `name` of a request whose header fields are `request`: the values of the first
  // cookie of that name when this store signed it and it is not too old, else a new empty
  // session. When a cookie of that name was there but could not be read, the error says why
  // (the session is new all the same).
  Result<Session> Get(const http::Header& request, std::string_view name) const;

  // Adds to `response` the "Set-Cookie" field that carries `session`, signed and dated now, with
  // the store's path, Expires and Max-Age. Fails, adding nothing, when no key could be made.
  Error Save(http::Header& response, const Session& session) const;

 private:
  using Key = std::array<std::uint8_t, 32>;

  // The key, made on first use; an error when the random source failed then.
  Result<const Key*> signingKey() const;

  Options options_;
  mutable std::once_flag keyMade_;
  mutable Key key_{};
  mutable Error keyErr_;
};

}  // namespace peldor::base::signedcookie
