#include "dbs/dbpq/dbpq_pool.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dbs {

struct connPool::conn {
  PGconn* pg = nullptr;
  base::Time created;
  ~conn() {
    if (pg != nullptr) PQfinish(pg);
  }
};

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
  base::Result<std::unique_ptr<conn>> connect() {
    std::vector<const char*> keys;
    std::vector<const char*> vals;
    for (const auto& [k, v] : params) {
      keys.push_back(k.c_str());
      vals.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    auto c = std::make_unique<conn>();
    c->pg = PQconnectdbParams(keys.data(), vals.data(), 0);
    c->created = clock->Now();
    if (c->pg == nullptr) return {nullptr, base::Error::New("connect: out of memory")};
    if (PQstatus(c->pg) != CONNECTION_OK) {
      std::string why = PQerrorMessage(c->pg);
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      return {nullptr, base::Error::New("connect: " + why)};
    }
    return {std::move(c), {}};
  }

  // Takes back a leased connection: kept idle or closed (the close happens in the caller,
  // without the lock, when the returned pointer is destroyed).
  std::unique_ptr<conn> putBack(std::unique_ptr<conn> c) {
    bool healthy = PQstatus(c->pg) == CONNECTION_OK && PQtransactionStatus(c->pg) == PQTRANS_IDLE;
    std::lock_guard lock(mu);
    cv.notify_all();
    if (healthy && !closed && !expired(*c) && idle.size() < maxIdle()) {
      idle.push_back(std::move(c));
      return nullptr;
    }
    --numOpen;
    return c;
  }
};

connPool::Lease::Lease(std::shared_ptr<state> st, std::unique_ptr<conn> c)
    : state_(std::move(st)), conn_(std::move(c)) {}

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
  }
  return *this;
}

pg_conn* connPool::Lease::get() const { return conn_ ? conn_->pg : borrowed_; }

void connPool::Lease::Release() {
  if (conn_) {
    std::unique_ptr<conn> toClose = state_->putBack(std::move(conn_));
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
  // Declared after onDone and before the lock, so they are closed after the lock is released.
  std::vector<std::unique_ptr<conn>> toClose;
  std::unique_lock lock(st.mu);
  for (;;) {
    if (st.closed) return {{}, ErrDbClosed()};
    if (base::Error err = ctx.Err()) return {{}, err};
    if (!st.idle.empty()) {
      std::unique_ptr<conn> c = std::move(st.idle.back());
      st.idle.pop_back();
      if (st.expired(*c)) {
        --st.numOpen;
        toClose.push_back(std::move(c));
        continue;
      }
      return {Lease(state_, std::move(c)), {}};
    }
    if (st.limits.maxOpenConns <= 0 || st.numOpen < st.limits.maxOpenConns) {
      ++st.numOpen;
      lock.unlock();
      toClose.clear();
      auto [c, err] = st.connect();
      if (err) {
        std::lock_guard relock(st.mu);
        --st.numOpen;
        st.cv.notify_all();
        return {{}, err};
      }
      return {Lease(state_, std::move(c)), {}};
    }
    ++st.waits;
    st.cv.wait(lock);
    --st.waits;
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
