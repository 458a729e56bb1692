/*
 * Brings the three stores up in an order set by their dependencies: the core store holds the
 * configuration from which the time-series sizes are chosen, and those must be computed and saved
 * before the time-series store opens. The opener reports most failures in the handles' err, and
 * Start turns them into a panic. The process record is shared between Start and ShutDown under a
 * mutex.
 */
#include "dbs/dbs_start.h"

#include <mutex>
#include <utility>

#include "base/errors/panic.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb_open.h"
#include "dbsmgr/conn_strings.h"
#include "dbsmgr/pg_env_vars.h"
#include "dbsmgr/tsdb_sizes.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Guards the pointer held by postgresProcess, not the process object behind it.
std::mutex processMu;
std::shared_ptr<dbsmgr::PeldorPostgresProcess>& postgresProcess() {
  static auto* const p = new std::shared_ptr<dbsmgr::PeldorPostgresProcess>();
  return *p;
}

[[noreturn]] void raise(const base::Error& err) { throw base::Panic(err); }

}  // namespace

dbHandles initDBs(const std::string& coredbConnStr, const std::string& sttdbConnStr,
                  const DbConfig& dbConfig,
                  const std::shared_ptr<dbsmgr::PeldorPostgresProcess>& process,
                  bool insideAppliance, std::shared_ptr<const SecretCipher> secretCipher) {
  std::string coreStr = coredbConnStr;
  std::string sttStr = sttdbConnStr;
  if (coreStr.empty() || sttStr.empty()) {
    // Each string falls back by itself, so a given core string can be paired with the developer
    // state string.
    const dbsmgr::developerConnStrings dev = dbsmgr::DefaultDeveloperConnectionStrings();
    if (coreStr.empty()) {
      Logger().Info("Core DB connection-string is empty. Using developer connection-string.");
      coreStr = dev.coredb;
    }
    if (sttStr.empty()) {
      Logger().Info("State DB connection-string is empty. Using developer connection-string.");
      sttStr = dev.sttdb;
    }
  }
  dbHandles h;
  h.coredb = OpenCoreDb(coreStr, dbConfig.PostgresCoredbMaxOpenConns,
                        dbConfig.PostgresCoredbMaxConnLifetimeSecs,
                        dbConfig.PostgresCoredbMaxIdleConns, std::move(secretCipher));
  if (!h.coredb) {
    h.err = base::Error::New("Failed to open CoreDB");
    return h;
  }
  Logger().Info("CoreDB revision current",
                plogger::String("CoreDB-rev", h.coredb->GetCoreDBRevision()));
  h.sttdb =
      OpenStateDb(sttStr, dbConfig.PostgresSttdbMaxOpenConns,
                  dbConfig.PostgresSttdbMaxConnLifetimeSecs, dbConfig.PostgresSttdbMaxIdleConns);
  if (!h.sttdb) {
    h.err = base::Error::New("Failed to open StateDB");
    return h;
  }
  Logger().Info("StateDB revision current",
                plogger::String("StateDB-rev", h.sttdb->GetStateDBRevision()));

  // The stored maximum is one input to the choice of sizes, next to the values given at start-up.
  auto [stored, err] = h.coredb->GetPeldorConfig();
  if (err) {
    Logger().Error("Could not get CoreDB config", plogger::Err(err));
    h.err = err;
    return h;
  }
  const dbsmgr::tsdbSizes sizes = dbsmgr::GetTsdbSizesFrmExtConfig(
      *process, dbConfig.TsdbSizesRecompute, insideAppliance, stored.TsdbSizeMaxBytes,
      dbConfig.TsdbSizeMaxBytes, dbConfig.TsdbSizeWatermark);
  if (sizes.err) {
    Logger().Error("TSDB config error", plogger::Err(sizes.err));
    h.err = sizes.err;
    return h;
  }
  auto [tsdbCfg, cfgErr] =
      ComputeAndPersistTsdbConfig(*h.coredb, sizes.maxBytes, sizes.watermark,
                                  dbsmgr::ComputeFuncGetDbSizeBytes(process, insideAppliance));
  if (cfgErr) {
    Logger().Error("Failed to compute and persist the TSDB configuration", plogger::Err(cfgErr));
    h.err = cfgErr;
    return h;
  }
  // Uses sttStr rather than the parameter, so a developer default chosen above applies here too.
  h.tsdb =
      OpenTsdb(sttStr, dbConfig.PostgresTsdbMaxOpenConns, dbConfig.PostgresTsdbMaxConnLifetimeSecs,
               dbConfig.PostgresTsdbMaxIdleConns, &tsdbCfg);
  if (!h.tsdb) h.err = base::Error::New("Failed to open TSDB");
  return h;
}

funcInitDbs& FuncInitDbs() {
  static funcInitDbs* const f = new funcInitDbs(initDBs);
  return *f;
}

dbHandles Start(const base::Context&, const Config& config) {
  // Comes first, ahead of the process set-up and the connections made later.
  if (base::Error err = dbsmgr::handlePGEnvVars(config.PostgresContainerCreate)) raise(err);
  auto process =
      dbsmgr::SetupPostgres(config.PostgresContainerCreate, config.PostgresContainerPort,
                            config.PostgresSQLSource, config.PostgresCoredb, config.PostgresSttdb);
  {
    std::lock_guard lock(processMu);
    postgresProcess() = process;
  }
  auto [cipher, cipherErr] = SecretCipherOfKeyFileOption(config.CoredbSecretKeyFile);
  if (cipherErr) raise(cipherErr);
  dbHandles h = FuncInitDbs()(config.PostgresCoredb, config.PostgresSttdb, config.DbConfig, process,
                              config.InsideAppliance, std::move(cipher));
  if (h.err) raise(h.err);
  // A replaced opener may leave a store out; the caller refuses that.
  if (!h.tsdb) return h;
  Logger().Info("TSDB revision current", plogger::String("TSDB-rev", h.tsdb->GetTsDBRevision()));
  // One positive value is enough to make the call, and both are passed on. With a partition range
  // of 7200 and retention 0, the range changes and retention keeps its configured value.
  if (config.TsdbRetentionSecs > 0 || config.TsdbPartRangeSecs > 0) {
    h.tsdb->TsdbBluntlyOverrideDataRawConfig(config.TsdbRetentionSecs, config.TsdbPartRangeSecs);
  }
  return h;
}

void ShutDown() {
  std::shared_ptr<dbsmgr::PeldorPostgresProcess> process;
  {
    // Copies the pointer under the lock and shuts down after releasing it. The copy keeps the
    // object alive, and it is null if Start has not stored one.
    std::lock_guard lock(processMu);
    process = postgresProcess();
  }
  if (process) process->Shutdown();
}

}  // namespace peldor::dbs
