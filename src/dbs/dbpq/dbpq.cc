#include "dbs/dbpq/dbpq.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "dbs/dbpq/conn_str.h"
#include "dbs/dbpq/dbpq_connect.h"
#include "dbs/dbpq/dbpq_libpq.h"
#include "dbs/dbpq/dbpq_telemetry.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Where a failure to open happened: the handle's name when it has one.
std::string withName(const dbpqName& name, const std::string& text) {
  if (name.store.empty()) return text;
  if (name.option.empty()) return name.store + ": " + text;
  return fmt::format("{} (option --{}): {}", name.store, name.option, text);
}

[[noreturn]] void raiseFailedToOpen(const std::string& connStr, const dbpqName& name,
                                    const base::Error& cause) {
  base::Error err = base::Error::Wrap(cause, withName(name, base::ErrorString(cause)));
  FailedToOpenPostgresConnection failed{err, connStrWithoutPassword(connStr)};
  Logger().Error("Failed to open postgres connection", plogger::Err(err));
  std::string text = fmt::format("FailedToOpenPostgresConnection: {} (connection string: {})",
                                 err.Text(), failed.ConnectionString);
  throw base::Panic(base::Error::WithPayload(std::move(text), std::move(failed), err));
}

// A wait of the open that ran out says how long it was.
base::Error boundedWait(const base::Error& err, std::chrono::seconds limit) {
  if (!err.Is(base::DeadlineExceeded)) return err;
  return base::Error::Wrap(err, fmt::format("no answer from the server within {}s", limit.count()));
}

// Said the first time a string asks for no connect time-out, not at every open.
std::atomic<bool> connectTimeoutWarned{false};

}  // namespace

Dbpq::Dbpq(std::string connStr, std::unique_ptr<connPool> pool)
    : connStr_(std::move(connStr)), pool_(std::move(pool)) {}

Dbpq::~Dbpq() = default;

base::Error Dbpq::Close() {
  pool_->Close();
  return {};
}

base::Error Dbpq::Ping(const base::Context& ctx) {
  auto [conn, err] = pool_->Acquire(ctx);
  if (err) return err;
  pgRun run = runSimple(conn.get(), "", ctx);
  if (run.err) return run.err;
  return resultError(conn.get(), run.res.get(), PGRES_EMPTY_QUERY);
}

base::Result<connPool::Lease> Dbpq::lease(const base::Context& ctx) { return pool_->Acquire(ctx); }

dbpqOpened dbpqOpen(const std::string& connStr, poolConfig cfg, const dbpqValidator& validator,
                    base::Clock& clock, const dbpqName& name) {
  const int64_t opens = teleDbpq().cntDbpqOpen.fetch_add(1) + 1;
  Logger().Debug("dbpqOpen()", plogger::Int("cntDbpqOpen", opens));

  bool timeoutDefaulted = false;
  auto [params, perr] = libpqParams(connStr, &timeoutDefaulted);
  if (perr) raiseFailedToOpen(connStr, name, perr);
  if (timeoutDefaulted && !connectTimeoutWarned.exchange(true)) {
    Logger().Warn(fmt::format("connect_timeout of 0 or below would wait for ever: {}s is used",
                              kDefaultConnectTimeoutSecs),
                  plogger::String("store", name.store), plogger::String("option", name.option));
  }
  // libpqParams always sets a time-out.
  const std::chrono::seconds limit =
      connectTimeoutOf(params).value_or(std::chrono::seconds(kDefaultConnectTimeoutSecs));
  auto db = std::make_unique<Dbpq>(connStr, std::make_unique<connPool>(std::move(params), clock));
  {
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), limit);
    base::Error err = db->Ping(ctx);
    cancel();
    if (err) raiseFailedToOpen(connStr, name, boundedWait(err, limit));
  }
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), limit);
  auto [revision, verr] = validator(ctx, *db);
  cancel();
  if (verr) {
    verr = boundedWait(verr, limit);
    Logger().Error("validator() failed", plogger::String("error", base::ErrorString(verr)));
    raiseFailedToOpen(connStr, name, verr);
  }
  db->SetPoolConfig(cfg);
  registerTeleOfDbpq();
  return {std::move(db), std::move(revision)};
}

}  // namespace peldor::dbs
