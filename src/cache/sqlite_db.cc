/*
 * Hands out SQLite connections from a bounded pool and takes them back. open_ counts connections
 * that are idle, in use or still being opened, and changes under mu_ together with idle_ and
 * closed_. Acquire waits on freed_, which Release, Close and a failed opening signal. Handles are
 * opened and closed outside the mutex, so this holds up no other user of the pool.
 */
#include "cache/sqlite_db.h"

#include <tuple>
#include <utility>

#include "cache/sqlite_error.h"

namespace peldor::cache {

Conn::~Conn() { sqlite3_close_v2(handle_); }

base::Error lastError(sqlite3* handle) {
  return newSqliteDriverError(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
}

base::Result<std::shared_ptr<Db>> Db::Open(std::string uri, std::string onConnect,
                                           DbLimits limits) {
  std::shared_ptr<Db> db(new Db(std::move(uri), std::move(onConnect), limits));
  auto [conn, err] = db->openConn();
  if (err) return {nullptr, err};
  {
    // openConn leaves open_ alone, so the connection is counted here before Release, which lowers
    // the count again if maxIdle is 0.
    std::lock_guard lock(db->mu_);
    ++db->open_;
  }
  db->Release(std::move(conn));
  return {db, {}};
}

// Nothing is left to report a failed close to.
Db::~Db() { std::ignore = Close(); }

base::Result<std::unique_ptr<Conn>> Db::openConn() {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(
      uri_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  // SQLite can return a handle even when the open fails, and it still has to be closed, so Conn
  // takes it before rc is looked at.
  auto conn = std::make_unique<Conn>(handle);
  if (rc != SQLITE_OK) {
    base::Error err = handle ? lastError(handle) : newSqliteDriverError(rc, sqlite3_errstr(rc));
    return {nullptr, err};
  }
  sqlite3_extended_result_codes(handle, 1);
  if (!onConnect_.empty() &&
      sqlite3_exec(handle, onConnect_.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return {nullptr, lastError(handle)};
  }
  return {std::move(conn), {}};
}

base::Result<std::unique_ptr<Conn>> Db::Acquire() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) return {nullptr, errDbClosed()};
    if (!idle_.empty()) {
      std::unique_ptr<Conn> conn = std::move(idle_.back());
      idle_.pop_back();
      return {std::move(conn), {}};
    }
    if (open_ < limits_.maxOpen) break;
    freed_.wait(lock);
  }
  // The place is taken before the mutex is dropped, so two callers at maxOpen - 1 cannot both open
  // a connection. A failure below gives it back and wakes one waiter.
  ++open_;
  lock.unlock();
  auto [conn, err] = openConn();
  if (err) {
    lock.lock();
    --open_;
    freed_.notify_one();
  }
  return {std::move(conn), err};
}

void Db::Release(std::unique_ptr<Conn> conn) {
  std::unique_ptr<Conn> toClose;
  {
    std::lock_guard lock(mu_);
    if (closed_ || static_cast<int>(idle_.size()) >= limits_.maxIdle) {
      toClose = std::move(conn);
      --open_;
    } else {
      idle_.push_back(std::move(conn));
    }
  }
  freed_.notify_one();
}

base::Error Db::Close() {
  std::vector<std::unique_ptr<Conn>> toClose;
  {
    std::lock_guard lock(mu_);
    if (closed_) return {};
    closed_ = true;
    open_ -= static_cast<int>(idle_.size());
    toClose.swap(idle_);
  }
  // All waiters must wake to see closed_ and return errDbClosed; notify_one would leave the rest
  // asleep.
  freed_.notify_all();
  return {};
}

}  // namespace peldor::cache
