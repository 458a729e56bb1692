#include "dbs/dbpq/dbpq_pool.h"

#include <libpq-fe.h>
#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "dbs/dbpq/dbpq_connect.h"
#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dbs {

struct connPool::conn {
  PGconn* pg = nullptr;
  base::Time created;
  ~conn() {
    if (pg != nullptr) PQfinish(pg);
  }
};

namespace {

// An idle connection is in order when the server has sent nothing since it went idle: a closed
// connection, or the message a server sends before it ends one, makes the socket readable.
bool idleConnAlive(PGconn* pg) {
  if (PQstatus(pg) != CONNECTION_OK) return false;
  pollfd p{PQsocket(pg), POLLIN, 0};
  return p.fd >= 0 && poll(&p, 1, 0) == 0;
}

}  // namespace

struct connPool::state {
  std::vector<std::pair<std::string, std::string>> params;
  base::Clock* clock;

  mutable std::mutex mu;
  std::condition_variable cv;
  poolConfig limits = kDefaultPoolLimits;
  bool closed = false;
  int numOpen = 0;
  int waits = 0;
  std::vector<std::unique_ptr<conn>> idle;  // most recently handed back last

  bool expired(const conn& c) const {
    return limits.maxConnLifetimeSecs > 0 &&
           clock->Now() - c.created >= std::chrono::seconds(limits.maxConnLifetimeSecs);
  }
  size_t maxIdle() const { return limits.maxIdleConns > 0 ? limits.maxIdleConns : 0; }

  // Opens a new connection (called without the lock).
  base::Result<std::unique_ptr<conn>> connect(const base::Context& ctx) {
    auto [pg, err] = connectPg(params, ctx);
    if (err) return {nullptr, err};
    auto c = std::make_unique<conn>();
    c->pg = pg;
    c->created = clock->Now();
    return {std::move(c), {}};
  }

  // Called when an idle connection turned out ended by the server (and was taken out of idle):
  // the others most likely went with it, as they do when the server restarts, so they are all
  // checked now and the ended ones closed.
  void dropEndedIdleConns() {
    std::vector<std::unique_ptr<conn>> others;
    {
      std::lock_guard lock(mu);
      others.swap(idle);
    }
    int ended = 1;
    std::vector<std::unique_ptr<conn>> dead;
    {
      std::vector<std::unique_ptr<conn>> alive;
      for (std::unique_ptr<conn>& o : others) {
        (idleConnAlive(o->pg) ? alive : dead).push_back(std::move(o));
      }
      std::lock_guard lock(mu);
      for (std::unique_ptr<conn>& a : alive) {
        if (closed) {
          dead.push_back(std::move(a));
        } else {
          idle.push_back(std::move(a));
        }
      }
      ended += static_cast<int>(dead.size());
      numOpen -= ended;
      cv.notify_all();
    }
  }

  // Takes back a leased connection: kept idle or closed (the close happens in the caller,
  // without the lock, when the returned connections are destroyed). While callers wait for a
  // connection it is kept for them even beyond the idle maximum: closing it would only have one
  // of them open a new one, and under load the pool would open and close connections without
  // end. Once nobody waits, idle connections beyond the maximum are closed, oldest first.
  std::vector<std::unique_ptr<conn>> putBack(std::unique_ptr<conn> c) {
    const bool healthy =
        PQstatus(c->pg) == CONNECTION_OK && PQtransactionStatus(c->pg) == PQTRANS_IDLE;
    std::vector<std::unique_ptr<conn>> toClose;
    std::lock_guard lock(mu);
    cv.notify_all();
    const bool awaited = static_cast<std::size_t>(waits) > idle.size();
    if (healthy && !closed && !expired(*c) && (awaited || idle.size() < maxIdle())) {
      idle.push_back(std::move(c));
    } else {
      toClose.push_back(std::move(c));
    }
    while (!awaited && idle.size() > maxIdle()) {
      toClose.push_back(std::move(idle.front()));
      idle.erase(idle.begin());
    }
    numOpen -= static_cast<int>(toClose.size());
    return toClose;
  }
};

connPool::Lease::Lease(std::shared_ptr<state> st, std::unique_ptr<conn> c, bool reused)
    : state_(std::move(st)), conn_(std::move(c)), reused_(reused) {}

connPool::Lease::Lease() = default;

connPool::Lease::Lease(Lease&& other) noexcept { *this = std::move(other); }

connPool::Lease::~Lease() { Release(); }

connPool::Lease connPool::Lease::Borrowed(pg_conn* pg) {
  Lease l;
  l.borrowed_ = pg;
  return l;
}

connPool::Lease& connPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
    conn_ = std::move(other.conn_);
    borrowed_ = std::exchange(other.borrowed_, nullptr);
    reused_ = other.reused_;
  }
  return *this;
}

pg_conn* connPool::Lease::get() const { return conn_ ? conn_->pg : borrowed_; }

void connPool::Lease::Release() {
  if (conn_) {
    std::vector<std::unique_ptr<conn>> toClose = state_->putBack(std::move(conn_));
  }
  state_.reset();
  borrowed_ = nullptr;
}

connPool::connPool(std::vector<std::pair<std::string, std::string>> params, base::Clock& clock)
    : state_(std::make_shared<state>()) {
  state_->params = std::move(params);
  state_->clock = &clock;
}

connPool::~connPool() { Close(); }

base::Result<connPool::Lease> connPool::Acquire(const base::Context& ctx) {
  state& st = *state_;
  // Wakes the waiters when the context ends, so a waiting caller sees it. Registered before the
  // lock is taken: on an ended context the callback runs at once, on this thread.
  struct stopOnExit {
    base::DoneCallback cb;
    ~stopOnExit() { cb.Stop(); }
  } onDone{ctx.OnDone([s = state_] {
    std::lock_guard lock(s->mu);
    s->cv.notify_all();
  })};
  for (;;) {
    std::unique_ptr<conn> c;
    {
      // Declared before the lock, so they are closed after it is released.
      std::vector<std::unique_ptr<conn>> toClose;
      std::unique_lock lock(st.mu);
      for (;;) {
        if (st.closed) return {{}, ErrDbClosed()};
        if (base::Error err = ctx.Err()) return {{}, err};
        if (!st.idle.empty()) {
          c = std::move(st.idle.back());
          st.idle.pop_back();
          if (!st.expired(*c)) break;
          --st.numOpen;
          toClose.push_back(std::move(c));
          continue;
        }
        if (st.limits.maxOpenConns <= 0 || st.numOpen < st.limits.maxOpenConns) {
          ++st.numOpen;
          break;
        }
        ++st.waits;
        st.cv.wait(lock);
        --st.waits;
      }
    }
    if (!c) {
      auto [fresh, err] = st.connect(ctx);
      if (err) {
        std::lock_guard relock(st.mu);
        --st.numOpen;
        st.cv.notify_all();
        return {{}, err};
      }
      return {Lease(state_, std::move(fresh), false), {}};
    }
    if (idleConnAlive(c->pg)) return {Lease(state_, std::move(c), true), {}};
    st.dropEndedIdleConns();
  }
}

void connPool::SetLimits(poolConfig cfg) {
  std::vector<std::unique_ptr<conn>> toClose;
  {
    std::lock_guard lock(state_->mu);
    state_->limits = cfg;
    while (state_->idle.size() > state_->maxIdle()) {
      toClose.push_back(std::move(state_->idle.front()));
      state_->idle.erase(state_->idle.begin());
      --state_->numOpen;
    }
    state_->cv.notify_all();
  }
}

void connPool::Close() {
  std::vector<std::unique_ptr<conn>> toClose;
  {
    std::lock_guard lock(state_->mu);
    state_->closed = true;
    state_->numOpen -= static_cast<int>(state_->idle.size());
    toClose.swap(state_->idle);
    state_->cv.notify_all();
  }
}

poolStats connPool::Stats() const {
  std::lock_guard lock(state_->mu);
  return {state_->numOpen, static_cast<int>(state_->idle.size()), state_->waits};
}

}  // namespace peldor::dbs
