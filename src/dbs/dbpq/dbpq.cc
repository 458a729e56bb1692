#include "dbs/dbpq/dbpq.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "dbs/dbpq/conn_str.h"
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
  const std::vector<std::string> secrets = connStrSecrets(connStr);
  base::Error err =
      base::Error::New(withoutSecrets(withName(name, base::ErrorString(cause)), secrets));
  FailedToOpenPostgresConnection failed{err, connStrWithoutPassword(connStr)};
  Logger().Error("Failed to open postgres connection", plogger::Err(err));
  std::string text =
      withoutSecrets(fmt::format("FailedToOpenPostgresConnection: {} (connection string: {})",
                                 err.Text(), failed.ConnectionString),
                     secrets);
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
  pgRun run = runSimple(conn.get(), "", ctx);
  if (run.err) return run.err;
  return resultError(conn.get(), run.res.get(), PGRES_EMPTY_QUERY);
}

base::Result<connPool::Lease> Dbpq::lease(const base::Context& ctx) { return pool_->Acquire(ctx); }

dbpqOpened dbpqOpen(const std::string& connStr, poolConfig cfg, const dbpqValidator& validator,
                    base::Clock& clock, const dbpqName& name) {
  const int64_t opens = teleDbpq().cntDbpqOpen.fetch_add(1) + 1;
  Logger().Debug("dbpqOpen()", plogger::Int("cntDbpqOpen", opens));

  auto [params, perr] = libpqParams(connStr);
  if (perr) raiseFailedToOpen(connStr, name, perr);
  auto db = std::make_unique<Dbpq>(
      connStr, std::make_unique<connPool>(std::move(params), name.store, clock));
  if (base::Error err = db->Ping()) raiseFailedToOpen(connStr, name, err);

  auto [revision, verr] = validator(*db);
  if (verr) {
    Logger().Error(
        "validator() failed",
        plogger::String("error", withoutSecrets(base::ErrorString(verr), connStrSecrets(connStr))));
    raiseFailedToOpen(connStr, name, verr);
  }
  db->SetPoolConfig(cfg);
  registerTeleOfDbpq();
  return {std::move(db), std::move(revision)};
}

}  // namespace peldor::dbs
