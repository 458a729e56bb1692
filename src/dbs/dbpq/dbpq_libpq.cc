#include "dbs/dbpq/dbpq_libpq.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_wait.h"

namespace peldor::dbs {
namespace {

// How long the answer to a cancelled statement is awaited before its connection is given up.
constexpr std::chrono::seconds kCancelGrace{5};

struct paramArrays {
  std::vector<const char*> values;
  explicit paramArrays(const SqlArgs& args) {
    values.reserve(args.size());
    for (const SqlArg& a : args) values.push_back(a.IsNull() ? nullptr : a.Text().c_str());
  }
};

std::string trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

base::Error connectionError(PGconn* conn) {
  std::string msg = trimmed(PQerrorMessage(conn));
  return NewPgConnectionFailure(msg.empty() ? "the connection to the server failed" : msg);
}

bool isError(const PGresult* r) {
  return r != nullptr &&
         (PQresultStatus(r) == PGRES_FATAL_ERROR || PQresultStatus(r) == PGRES_BAD_RESPONSE);
}

// Writes out what libpq holds for the server.
base::Error flush(PGconn* conn, socketWaiter& waiter) {
  for (;;) {
    const int pending = PQflush(conn);
    if (pending == 0) return {};
    if (pending < 0) return connectionError(conn);
    switch (waiter.Wait(conn, true)) {
      case socketWait::ready:
        // The server may answer before it has read everything: taking its bytes in lets it go on.
        if (!PQconsumeInput(conn)) return connectionError(conn);
        break;
      case socketWait::contextDone:
        return waiter.ctx().Err();
      case socketWait::timedOut:
      case socketWait::failed:
        return connectionError(conn);
    }
  }
}

struct readOutcome {
  pgResult res;
  base::Error err;
  bool contextEnded = false;
};

// Reads the results of the statement sent last, up to its end or its copy-in result. The first
// error result wins, as in libpq's blocking calls.
readOutcome readResults(PGconn* conn, socketWaiter& waiter, std::optional<steadyTime> deadline) {
  pgResult last;
  for (;;) {
    while (!PQisBusy(conn)) {
      pgResult r(PQgetResult(conn));
      if (!r) return {std::move(last), {}};
      const ExecStatusType status = PQresultStatus(r.get());
      if (!isError(last.get())) last = std::move(r);
      if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        return {std::move(last), {}};
      }
    }
    switch (waiter.Wait(conn, false, deadline)) {
      case socketWait::ready:
        if (!PQconsumeInput(conn)) {
          if (isError(last.get())) return {std::move(last), {}};
          return {nullptr, connectionError(conn)};
        }
        break;
      case socketWait::contextDone:
        return {nullptr, waiter.ctx().Err(), true};
      case socketWait::timedOut:
        return {nullptr, NewPgConnectionFailure("no answer from the server in time")};
      case socketWait::failed:
        return {nullptr, connectionError(conn)};
    }
  }
}

// Sends cancel requests from a thread of its own. libpq's cancel waits, without a bound, for the
// server to close the cancel connection, which a server that hangs never does: the statement
// waits for its request at most kCancelGrace, and a request still waiting then holds only this
// thread. Requests beyond kMaxPending are dropped (their connections are closed instead).
class cancelSender {
 public:
  static cancelSender& Process() {
    // Never destroyed: a request may still hang in libpq when the process ends.
    static auto* const s = new cancelSender();
    return *s;
  }

  // Sends the cancel of `conn`'s statement; false when it was not sent within `deadline`.
  bool Send(PGconn* conn, steadyTime deadline) {
    PGcancel* cancel = PQgetCancel(conn);
    if (cancel == nullptr) return false;
    auto sent = std::make_shared<bool>(false);
    std::unique_lock lock(mu_);
    if (queue_.size() >= kMaxPending) {
      PQfreeCancel(cancel);
      return false;
    }
    queue_.push_back({cancel, sent});
    cv_.notify_all();
    return cv_.wait_until(lock, deadline, [&] { return *sent; });
  }

 private:
  static constexpr size_t kMaxPending = 64;
  struct request {
    PGcancel* cancel;
    std::shared_ptr<bool> sent;
  };

  cancelSender()
      : thread_([this] {
          for (;;) {
            request r;
            {
              std::unique_lock lock(mu_);
              cv_.wait(lock, [&] { return !queue_.empty(); });
              r = queue_.front();
              queue_.pop_front();
            }
            char why[256];
            PQcancel(r.cancel, why, sizeof why);
            PQfreeCancel(r.cancel);
            std::lock_guard lock(mu_);
            *r.sent = true;
            cv_.notify_all();
          }
        }) {}

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<request> queue_;
  std::jthread thread_;
};

// Asks the server to stop the statement in progress and reads what is left of it, so the
// connection can serve again; when that takes too long the connection stays busy and the pool
// closes it.
void cancelStatement(PGconn* conn) {
  const steadyTime deadline = std::chrono::steady_clock::now() + kCancelGrace;
  if (!cancelSender::Process().Send(conn, deadline)) return;
  socketWaiter grace(base::Context::Background());
  readResults(conn, grace, deadline);
}

pgRun await(PGconn* conn, bool queued, socketWaiter& waiter) {
  if (!queued) return {nullptr, connectionError(conn), false};
  if (base::Error err = flush(conn, waiter)) return {nullptr, err, false};
  readOutcome r = readResults(conn, waiter, std::nullopt);
  if (r.contextEnded) cancelStatement(conn);
  return {std::move(r.res), r.err, true};
}

}  // namespace

base::Error resultError(PGconn* conn, const PGresult* res, ExecStatusType want) {
  if (res != nullptr && PQresultStatus(res) == want) return {};
  if (res != nullptr) {
    const char* sqlstate = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (sqlstate != nullptr && primary != nullptr) {
      const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL);
      return NewPgServerError({sqlstate, primary, detail ? detail : ""});
    }
    std::string msg = trimmed(PQresultErrorMessage(res));
    // libpq reports a connection that broke during the statement as a result of its own.
    if (!msg.empty() && PQstatus(conn) == CONNECTION_BAD) {
      return NewPgConnectionFailure(std::move(msg));
    }
    if (!msg.empty()) return base::Error::New(msg);
    if (PQresultStatus(res) != PGRES_FATAL_ERROR) {
      return base::Error::New(std::string("unexpected result status ") +
                              PQresStatus(PQresultStatus(res)));
    }
  }
  std::string msg = trimmed(PQerrorMessage(conn));
  if (PQstatus(conn) == CONNECTION_BAD) {
    return NewPgConnectionFailure(msg.empty() ? "the connection to the server failed" : msg);
  }
  return base::Error::New(msg.empty() ? "the client returned no result" : msg);
}

pgRun runParams(PGconn* conn, std::string_view sqlcmd, const SqlArgs& args,
                const base::Context& ctx) {
  if (base::Error err = ctx.Err()) return {nullptr, err, false};
  socketWaiter waiter(ctx);
  paramArrays p(args);
  const bool queued =
      PQsendQueryParams(conn, std::string(sqlcmd).c_str(), static_cast<int>(args.size()), nullptr,
                        p.values.data(), nullptr, nullptr, 0) == 1;
  return await(conn, queued, waiter);
}

pgRun runSimple(PGconn* conn, std::string_view sqlcmd, const base::Context& ctx) {
  if (base::Error err = ctx.Err()) return {nullptr, err, false};
  socketWaiter waiter(ctx);
  return await(conn, PQsendQuery(conn, std::string(sqlcmd).c_str()) == 1, waiter);
}

pgRun runPrepare(PGconn* conn, std::string_view sqlcmd, const base::Context& ctx) {
  if (base::Error err = ctx.Err()) return {nullptr, err, false};
  socketWaiter waiter(ctx);
  return await(conn, PQsendPrepare(conn, "", std::string(sqlcmd).c_str(), 0, nullptr) == 1, waiter);
}

pgRun runPrepared(PGconn* conn, const SqlArgs& args, const base::Context& ctx) {
  if (base::Error err = ctx.Err()) return {nullptr, err, false};
  socketWaiter waiter(ctx);
  paramArrays p(args);
  const bool queued = PQsendQueryPrepared(conn, "", static_cast<int>(args.size()), p.values.data(),
                                          nullptr, nullptr, 0) == 1;
  return await(conn, queued, waiter);
}

base::Error putCopyData(PGconn* conn, std::string_view data, const base::Context& ctx) {
  socketWaiter waiter(ctx);
  for (;;) {
    const int queued = PQputCopyData(conn, data.data(), static_cast<int>(data.size()));
    if (queued == 1) return {};
    if (queued < 0) return connectionError(conn);
    if (base::Error err = flush(conn, waiter)) return err;
  }
}

pgRun endCopy(PGconn* conn, const char* failure, const base::Context& ctx) {
  socketWaiter waiter(ctx);
  for (;;) {
    const int queued = PQputCopyEnd(conn, failure);
    if (queued == 1) return await(conn, true, waiter);
    if (queued < 0) return {nullptr, connectionError(conn), false};
    if (base::Error err = flush(conn, waiter)) return {nullptr, err, false};
  }
}

}  // namespace peldor::dbs
