#include "main/runtime_configuration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/json/decode.h"
#include "base/reflect/type_of.h"
#include "main/merge_options.h"
#include "util/appliance.h"
#include "util/trim_space.h"

namespace peldor {

// The configuration file's keys; a field without a key is read under its own name.
PELDOR_RECORD(
    peldorConfig, "main", PELDOR_FIELD(SltHost, R"(json:"slt_host")"),
    PELDOR_FIELD(SltPort, R"(json:"slt_port")"), PELDOR_FIELD(SltUser, R"(json:"slt_user")"),
    PELDOR_FIELD(SltPassword, R"(json:"slt_pwd")"),
    PELDOR_FIELD(PostgresCoredb, R"(json:"postgres_coredb")"),
    PELDOR_FIELD(PostgresSttdb, R"(json:"postgres_sttdb")"),
    PELDOR_FIELD(PostgresContainerCreate, R"(json:"postgres_container_create")"),
    PELDOR_FIELD(PostgresContainerPort, R"(json:"postgres_container_port")"),
    PELDOR_FIELD(PostgresSQLSource, R"(json:"postgres_sql_source")"),
    PELDOR_FIELD(FixedInventory, R"(json:"fixed_inventory")"),
    PELDOR_FIELD(ProviderRefreshPeriod, R"(json:"provider_refresh_period")"),
    PELDOR_FIELD(CounterRefreshPeriod, R"(json:"counter_refresh_period")"),
    PELDOR_FIELD(ProviderExternalOpTout, R"(json:"provider_external_op_tout")"),
    PELDOR_FIELD(DisablePM, R"(json:"disable_pm")"), PELDOR_FIELD(EnablePM, ""),
    PELDOR_FIELD(ActionOnPanic, R"(json:"action_on_panic")"),
    PELDOR_FIELD(StdOutputFile, R"(json:"log_stdout")"),
    PELDOR_FIELD(ErrOutputFile, R"(json:"log_errout")"),
    PELDOR_FIELD(LogLevel, R"(json:"log_level")"),
    PELDOR_FIELD(LogMaxSize, R"(json:"log_max_size")"),
    PELDOR_FIELD(LogMaxBackup, R"(json:"log_max_backup")"),
    PELDOR_FIELD(IntrospectLogFreqSec, R"(json:"introspect_log_freq_sec")"),
    PELDOR_FIELD(IntrospectLogOutputFile, R"(json:"introspect_log_stdout")"),
    PELDOR_FIELD(IntrospectLogMaxSize, R"(json:"introspect_log_max_size")"),
    PELDOR_FIELD(IntrospectLogMaxBackup, R"(json:"introspect_log_max_backup")"),
    PELDOR_FIELD(Policy, R"(json:"policy")"), PELDOR_FIELD(AcqSynthOptions, ""),
    PELDOR_FIELD(BypassAuth, ""), PELDOR_FIELD(StartRestServer, ""),
    PELDOR_FIELD(EnableMockGetKXQToken, ""), PELDOR_FIELD(TsdbSizeWatermark, ""),
    PELDOR_FIELD(TsdbRetentionSecs, ""), PELDOR_FIELD(TsdbPartRangeSecs, ""),
    PELDOR_FIELD(TsdbSizeMaxBytes, ""), PELDOR_FIELD(TsdbSizesRecompute, ""),
    PELDOR_FIELD(PostgresCoredbMaxOpenConns, R"(json:"postgres_coredb_max_open_conns")"),
    PELDOR_FIELD(PostgresCoredbMaxConnLifetimeSecs,
                 R"(json:"postgres_coredb_max_conn_lifetime_secs")"),
    PELDOR_FIELD(PostgresCoredbMaxIdleConns, R"(json:"postgres_coredb_max_idle_conns")"),
    PELDOR_FIELD(PostgresSttdbMaxOpenConns, R"(json:"postgres_sttdb_max_open_conns")"),
    PELDOR_FIELD(PostgresSttdbMaxConnLifetimeSecs,
                 R"(json:"postgres_sttdb_max_conn_lifetime_secs")"),
    PELDOR_FIELD(PostgresSttdbMaxIdleConns, R"(json:"postgres_sttdb_max_idle_conns")"),
    PELDOR_FIELD(PostgresTsdbMaxOpenConns, R"(json:"postgres_tsdb_max_open_conns")"),
    PELDOR_FIELD(PostgresTsdbMaxConnLifetimeSecs, R"(json:"postgres_tsdb_max_conn_lifetime_secs")"),
    PELDOR_FIELD(PostgresTsdbMaxIdleConns, R"(json:"postgres_tsdb_max_idle_conns")"),
    PELDOR_FIELD(DalClientMaxConnsPerHost, R"(json:"dal_client_max_conns_per_host")"),
    PELDOR_FIELD(DalClientIdleConnTimeoutSecs, R"(json:"dal_client_idle_conn_timeout_secs")"),
    PELDOR_FIELD(DalClientMaxIdleConns, R"(json:"dal_client_max_idle_conns")"),
    PELDOR_FIELD(DalClientKeepAliveSecs, R"(json:"dal_client_keep_alive_secs")"),
    PELDOR_FIELD(RuntimeEnvironment, R"(json:"runtime_environment")"),
    PELDOR_FIELD(SyncInterval, R"(json:"sync_interval")"),
    PELDOR_FIELD(HostDataChannelSize, R"(json:"host_data_channel_size")"),
    PELDOR_FIELD(ObservabilityDataChannelSize, R"(json:"observability_data_channel_size")"),
    PELDOR_FIELD(NaxtDataChannelSize, R"(json:"naxt_data_channel_size")"),
    PELDOR_FIELD(GwSpanDataChannelSize, R"(json:"gw_span_data_channel_size")"),
    PELDOR_FIELD(HostWSSWorkerCount, R"(json:"host_wss_worker_count")"),
    PELDOR_FIELD(ObservabilityWSSWorkerCount, R"(json:"observability_wss_worker_count")"),
    PELDOR_FIELD(NaxtWSSWorkerCount, R"(json:"naxt_wss_worker_count")"),
    PELDOR_FIELD(GwSpanWSSWorkerCount, R"(json:"gw_span_wss_worker_count")"),
    PELDOR_FIELD(WSSDisableCompression, R"(json:"wss_disable_compression")"),
    PELDOR_FIELD(KXQTokenRenewalInterval, R"(json:"kxq_token_renewal_interval")"),
    PELDOR_FIELD(KXQTokenRenewalRetryInterval, R"(json:"kxq_token_renewal_retry_interval")"),
    PELDOR_FIELD(WSSConnRetryInterval, R"(json:"worker_conn_retry_interval")"),
    PELDOR_FIELD(SLTDAClientMaxConnsPerHost, R"(json:"sltda_client_max_conns_per_host")"),
    PELDOR_FIELD(SLTDAClientMaxIdleConns, R"(json:"sltda_client_max_idle_conns")"),
    PELDOR_FIELD(SLTDAClientIdleConnTimeoutSecs, R"(json:"sltda_client_idle_conn_timeout_secs")"),
    PELDOR_FIELD(SLTDAClientKeepAliveSecs, R"(json:"sltda_client_keep_alive_secs")"),
    PELDOR_FIELD(SLTDAAPIRetryIntervalSecs, R"(json:"sltda_api_retry_interval_secs")"),
    PELDOR_FIELD(SCDataChannelSize, R"(json:"scntrlr_data_channel_size")"),
    PELDOR_FIELD(AcqSpecCUDIntervalSecs, R"(json:"acq_specs_cud_interval_secs")"),
    PELDOR_FIELD(NaxtQuerySpecFilePath, R"(json:"naxt_query_spec_file_path")"),
    PELDOR_FIELD(NaxtBufferSize, R"(json:"naxt_buffer_size")"),
    PELDOR_FIELD(CollectorRetryIntervalSec, R"(json:"collector_retry_interval_sec")"),
    PELDOR_FIELD(DurvDiscoveryIntervalSec, R"(json:"durv_discovery_interval_sec")"),
    PELDOR_FIELD(CoredbSecretKeyFile, R"(json:"coredb_secret_key_file")"))

PELDOR_RECORD(dwixPortRule, "main", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Port, R"(json:"port")"))
PELDOR_RECORD(dwixPortInternal, "main", PELDOR_FIELD(Rules, R"(json:"rules")"))
PELDOR_RECORD(dwixPort, "main", PELDOR_FIELD(InternalPorts, R"(json:"internal-ports")"))

namespace {

base::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {"", base::Error::New("open " + path + ": " + std::strerror(errno))};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {"", base::Error::New("read " + path + ": input/output error")};
  return {text.str(), {}};
}

}  // namespace

base::Result<peldorConfig> loadConfig(const std::string& configPath) {
  peldorConfig config;
  if (!util::TrimSpace(configPath).empty()) {
    auto [text, err] = ReadFile(configPath);
    if (err) return {config, err};
    if (base::Error derr = base::json::Unmarshal(text, config)) return {config, derr};
  }
  if (config.SltHost.empty()) config.SltHost = "localhost";
  if (config.SltPort == 0) config.SltPort = 443;
  return {config, {}};
}

base::Error loadPort(jsonrpc::ServerOptions& server, const std::string& portFile) {
  if (server.JsonrpcPort != 0) return {};
  auto [inside, err] = util::IsAppliance();
  if (err) return err;
  if (!inside) return {};
  auto [text, rerr] = ReadFile(portFile);
  if (rerr) return rerr;
  dwixPort ports;
  if (base::Error derr = base::json::Unmarshal(text, ports)) return derr;
  if (ports.InternalPorts.Rules.empty()) {
    return base::Error::New("port file " + portFile + " has no rule in internal-ports");
  }
  server.JsonrpcPort = ports.InternalPorts.Rules.front().Port;
  return {};
}

base::Result<peldorConfig> runtimeConfiguration(int argc, const char* const* argv,
                                                const ServerOptionSets& servers) {
  MainOptions options;
  ParseOutcome outcome = ParseCommandLine(argc, argv, servers, options);
  if (outcome.exit_status >= 0) std::exit(outcome.exit_status);

  auto [config, err] = loadConfig(options.Config);
  if (err) return {config, err};
  if (servers.jsonrpc != nullptr) {
    if (base::Error perr = loadPort(*servers.jsonrpc, options.PeldorAppliancePortFile)) {
      return {config, perr};
    }
  }
  mergeOptions(options.values, config);
  return {config, {}};
}

}  // namespace peldor
