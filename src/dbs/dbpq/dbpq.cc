#include "dbs/dbpq/dbpq.h"

#include <fmt/format.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "dbs/dbpq/conn_str.h"
#include "dbs/dbpq/dbpq_libpq.h"
#include "dbs/dbpq/dbpq_telemetry.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Every occurrence of the password in a text replaced, for texts that might echo it.
std::string withoutSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
    text.replace(pos, secret.size(), "xxxxx");
    pos += 5;
  }
  return text;
}

[[noreturn]] void raiseFailedToOpen(const std::string& connStr, const base::Error& cause) {
  const std::string password = connStrPassword(connStr);
  base::Error err = base::Error::New(withoutSecret(base::ErrorString(cause), password));
  FailedToOpenPostgresConnection failed{err, connStrWithoutPassword(connStr)};
  Logger().Error("Failed to open postgres connection", plogger::Err(err));
  std::string text =
      withoutSecret(fmt::format("FailedToOpenPostgresConnection: {} (connection string: {})",
                                err.Text(), failed.ConnectionString),
                    password);
  throw base::Panic(base::Error::WithPayload(std::move(text), std::move(failed), err));
}

}  // namespace

Dbpq::Dbpq(std::string connStr, std::unique_ptr<connPool> pool)
    : connStr_(std::move(connStr)), pool_(std::move(pool)) {}

base::Error Dbpq::Close() {
  pool_->Close();
  return {};
}

base::Error Dbpq::Ping(const base::Context& ctx) {
  auto [conn, err] = pool_->Acquire(ctx);
  if (err) return err;
  PGconn* pg = conn.get();
  if (PQsendQuery(pg, "") != 1) return resultError(pg, nullptr, PGRES_EMPTY_QUERY);
  // Waits for the answer in short rounds so an ended context stops the wait; a connection left
  // waiting is busy, so the pool closes it instead of keeping it.
  while (PQisBusy(pg) == 1) {
    if (base::Error ctxErr = ctx.Err()) return ctxErr;
    pollfd fd{PQsocket(pg), POLLIN, 0};
    if (poll(&fd, 1, 100) < 0 && errno != EINTR) {
      return base::Error::New(std::string("ping: poll: ") + std::strerror(errno));
    }
    if (PQconsumeInput(pg) != 1) return resultError(pg, nullptr, PGRES_EMPTY_QUERY);
  }
  base::Error result;
  for (pgResult res(PQgetResult(pg)); res; res.reset(PQgetResult(pg))) {
    if (!result) result = resultError(pg, res.get(), PGRES_EMPTY_QUERY);
  }
  return result;
}

base::Result<connPool::Lease> Dbpq::lease(const base::Context& ctx) { return pool_->Acquire(ctx); }

dbpqOpened dbpqOpen(const std::string& connStr, poolConfig cfg, const dbpqValidator& validator,
                    base::Clock& clock) {
  const int64_t opens = teleDbpq().cntDbpqOpen.fetch_add(1) + 1;
  Logger().Debug("dbpqOpen()", plogger::Int("cntDbpqOpen", opens));

  auto [params, perr] = libpqParams(connStr);
  if (perr) raiseFailedToOpen(connStr, perr);
  auto db = std::make_unique<Dbpq>(connStr, std::make_unique<connPool>(std::move(params), clock));
  if (base::Error err = db->Ping()) raiseFailedToOpen(connStr, err);

  auto [revision, verr] = validator(*db);
  if (verr) {
    Logger().Error(
        "validator() failed",
        plogger::String("error", withoutSecret(base::ErrorString(verr), connStrPassword(connStr))));
    raiseFailedToOpen(connStr, verr);
  }
  db->SetPoolConfig(cfg);
  registerTeleOfDbpq();
  return {std::move(db), std::move(revision)};
}

}  // namespace peldor::dbs
