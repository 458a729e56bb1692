// The connection pool of one database handle (Dbpq).
//
// Connections are opened on demand up to a maximum of open connections; a caller that finds
// every one of them busy waits until one is handed back, its context ends or the pool is closed
// (waiters are not served in a fixed order). A connection handed back is kept idle for reuse while
// fewer than the maximum of idle connections are kept, or while callers wait for one, if it is
// healthy and outside any transaction and younger than the connection lifetime; otherwise it is
// closed. Idle connections beyond the maximum are closed once nobody waits. An idle connection
// found past its lifetime, or one the server has ended or written to while it was idle (a server
// that restarted does both), is closed instead of used.
//
// Connecting is bounded by the caller's context and the connect time-out (dbpq_connect.h).
//
// Threads: every member is safe from any number of threads. The pool's lock is never held across
// I/O (connecting, closing a connection): those run after the lock is released.
// After Close, Acquire fails with ErrDbClosed; connections still leased are closed when they come
// back. A lease keeps the pool's state alive, so it may outlive the pool object.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"

struct pg_conn;

namespace peldor::dbs {

// The limits of a pool. Zero or less: maxOpenConns without limit, maxIdleConns no idle
// connection kept, maxConnLifetimeSecs connections live for ever.
struct poolConfig {
  int maxOpenConns = 0;
  int maxIdleConns = 0;
  int maxConnLifetimeSecs = 0;
};

// The limits of a new pool until SetLimits: no limit on open connections, 2 idle, no lifetime.
inline constexpr poolConfig kDefaultPoolLimits{
    .maxOpenConns = 0, .maxIdleConns = 2, .maxConnLifetimeSecs = 0};

struct poolStats {
  int open = 0;   // connections open, leased or idle
  int idle = 0;   // connections kept idle
  int waits = 0;  // callers waiting for a connection now
};

class connPool {
  struct state;
  struct conn;

 public:
  // One connection taken from the pool, handed back when the lease ends.
  class Lease {
   public:
    Lease();
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();

    // A lease of a connection that someone else holds (a transaction's): ending it does nothing.
    static Lease Borrowed(pg_conn* pg);

    pg_conn* get() const;
    explicit operator bool() const { return get() != nullptr; }
    // Whether the connection had served before and waited idle in the pool.
    bool reused() const { return reused_; }
    // Hands the connection back now.
    void Release();

   private:
    friend class connPool;
    Lease(std::shared_ptr<state> st, std::unique_ptr<conn> c, bool reused);
    std::shared_ptr<state> state_;
    std::unique_ptr<conn> conn_;
    pg_conn* borrowed_ = nullptr;
    bool reused_ = false;
  };

  // `params` are libpq keyword/value pairs (conn_str.h). Opens nothing yet.
  connPool(std::vector<std::pair<std::string, std::string>> params, base::Clock& clock);
  ~connPool();
  connPool(const connPool&) = delete;
  connPool& operator=(const connPool&) = delete;

  base::Result<Lease> Acquire(const base::Context& ctx);
  void SetLimits(poolConfig cfg);
  // Closes the idle connections and refuses every later Acquire. Calling it again does nothing.
  void Close();
  poolStats Stats() const;

 private:
  std::shared_ptr<state> state_;
};

}  // namespace peldor::dbs
