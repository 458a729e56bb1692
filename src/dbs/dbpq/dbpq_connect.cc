/*
 * Opens a PostgreSQL connection through libpq's non-blocking connect calls, so that the wait can
 * end with a context or a deadline. The parameters become two parallel arrays, and a loop then
 * alternates between waiting on the socket and polling libpq until the handshake succeeds or
 * fails. A smart pointer holds the connection meanwhile, so an early return finishes it.
 */
#include "dbs/dbpq/dbpq_connect.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <charconv>
#include <optional>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_wait.h"

namespace peldor::dbs {
namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

struct pgFinish {
  void operator()(PGconn* pg) const { PQfinish(pg); }
};

}  // namespace

std::optional<std::chrono::seconds> connectTimeoutOf(const pgParams& params) {
  for (const auto& [key, value] : params) {
    if (key != "connect_timeout") continue;
    int secs = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), secs);
    // Text that does not start with a number, or a number too large for an int, sets ec and so
    // counts as no time-out.
    if (ec != std::errc() || secs <= 0) return std::nullopt;
    return std::chrono::seconds(secs < 2 ? 2 : secs);
  }
  return std::nullopt;
}

base::Result<pg_conn*> connectPg(const pgParams& params, const base::Context& ctx) {
  std::vector<const char*> keys;
  std::vector<const char*> vals;
  for (const auto& [k, v] : params) {
    keys.push_back(k.c_str());
    vals.push_back(v.c_str());
  }
  // libpq gets no count: it finds the end of the arrays by the null keyword. The other pointers
  // borrow from params, which must stay unchanged until the connect has started.
  keys.push_back(nullptr);
  vals.push_back(nullptr);
  auto failed = [&](const std::string& why) {
    return base::Result<pg_conn*>{nullptr, NewPgConnectionFailure("connect: " + why)};
  };

  const std::optional<std::chrono::seconds> timeout = connectTimeoutOf(params);
  std::optional<steadyTime> deadline;
  // Fixed once, before the connect starts, so the waits in the loop share one allowance instead of
  // each getting a new one.
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  std::unique_ptr<PGconn, pgFinish> pg(PQconnectStartParams(keys.data(), vals.data(), 0));
  if (!pg) return failed("out of memory");
  socketWaiter waiter(ctx);
  // libpq's own time-out applies only to its blocking connect, so the wait is ours.
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (status != PGRES_POLLING_OK) {
    // Tested before the wait, because a connect can fail at the start and then has no socket worth
    // waiting on.
    if (status == PGRES_POLLING_FAILED || PQstatus(pg.get()) == CONNECTION_BAD) {
      return failed(trimmed(PQerrorMessage(pg.get())));
    }
    switch (waiter.Wait(pg.get(), status == PGRES_POLLING_WRITING, deadline)) {
      case socketWait::ready:
        break;
      case socketWait::contextDone:
        return {nullptr, base::Error::Wrap(ctx.Err(), "connect: " + ctx.Err().Text())};
      case socketWait::timedOut:
        return failed(fmt::format("no answer from the server within {}s", timeout->count()));
      case socketWait::failed:
        return failed(trimmed(PQerrorMessage(pg.get())));
    }
    status = PQconnectPoll(pg.get());
  }
  if (PQsetnonblocking(pg.get(), 1) != 0) return failed(trimmed(PQerrorMessage(pg.get())));
  // From here the caller owns the connection; release keeps pgFinish from closing it.
  return {pg.release(), {}};
}

}  // namespace peldor::dbs
