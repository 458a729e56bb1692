// A pool of SQLite connections to one in-memory database opened by URI with a shared cache, so
// that every connection of the process that opens the same URI sees the same database.
//
// Shared-cache SQLite allows one writer per database at a time and fails any other connection
// that meets the writer's table locks at once (SQLITE_LOCKED, whatever the busy timeout). The
// pool therefore orders its users itself: every write (a transaction, or a single write statement
// outside one) holds the database's writer lock until it ends, and every read outside a
// transaction holds a reader lock while its rows are read. A waiting writer holds back readers
// that come after it. A connection is always taken before the lock, so a lock holder never
// waits for a connection.
//
// Threads: safe from any number of threads. A Conn belongs to one thread at a time.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/rw_lock.h"

namespace peldor::cache {

// One open connection, owned by the pool while idle.
class Conn {
 public:
  explicit Conn(sqlite3* handle) : handle_(handle) {}
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  sqlite3* handle() const { return handle_; }

 private:
  sqlite3* handle_;
};

struct DbLimits {
  int maxOpen = 20;
  int maxIdle = 10;
};

class Db {
 public:
  // Opens the first connection; runs `onConnect` (statements without result, such as a pragma)
  // on it and on every connection opened later. Fails with SQLite's error.
  static base::Result<std::shared_ptr<Db>> Open(std::string uri, std::string onConnect,
                                                DbLimits limits = {});
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  const std::string& uri() const { return uri_; }

  // A connection: an idle one, a new one while fewer than maxOpen are open, or the next one
  // given back. A closed pool gives errDbClosed.
  base::Result<std::unique_ptr<Conn>> Acquire();
  // Keeps the connection idle, or closes it when maxIdle are idle already or the pool is closed.
  void Release(std::unique_ptr<Conn> conn);

  // The database-wide order of readers and writers (see above).
  base::RwLock& order() { return order_; }

  // Closes every idle connection now and every busy one when it comes back; later Acquire
  // calls fail. A second call returns no error.
  base::Error Close();

 private:
  Db(std::string uri, std::string onConnect, DbLimits limits)
      : uri_(std::move(uri)), onConnect_(std::move(onConnect)), limits_(limits) {}
  base::Result<std::unique_ptr<Conn>> openConn();

  const std::string uri_;
  const std::string onConnect_;
  const DbLimits limits_;
  base::RwLock order_;

  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int open_ = 0;
  bool closed_ = false;
};

// A connection taken from the pool for the length of a scope.
class PooledConn {
 public:
  PooledConn(Db& db, std::unique_ptr<Conn> conn) : db_(&db), conn_(std::move(conn)) {}
  ~PooledConn() {
    if (conn_) db_->Release(std::move(conn_));
  }
  PooledConn(PooledConn&&) = default;
  PooledConn& operator=(PooledConn&&) = delete;

  sqlite3* handle() const { return conn_->handle(); }

 private:
  Db* db_;
  std::unique_ptr<Conn> conn_;
};

// SQLite's error on this connection as a base::Error (extended code and message).
base::Error lastError(sqlite3* handle);

}  // namespace peldor::cache
