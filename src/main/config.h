// The service-wide configuration record: the configuration file's values, overridden by the
// command line. Built once by runtimeConfiguration and read-only afterwards. It holds the
// management-server password, so it is never logged as a whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "synthesis/synth_mapping.h"

namespace peldor {

// Every scalar has an initializer, so a field that neither the file nor the command line gives
// reads as zero, false, empty or unset, and the functions in component_configs.cc pass that on. A
// new option needs both a member here and an entry in the PELDOR_RECORD list below.
struct peldorConfig {
  // General options
  std::string SltHost;
  // Merging example: with 8443 in the file, 443 on the command line gives 443, but 0 on the
  // command line counts as not given and leaves 8443. If neither source gives a port, this stays 0
  // and sltSaOf hands on that 0; the default of 443 is not filled in here.
  int SltPort = 0;
  // User and password are merged as separate fields, so a user name given on the command line
  // alone is paired with the password from the file.
  std::string SltUser;
  // The file key and the long name use the short form, slt_pwd and slt-pwd. An empty value on the
  // command line does not clear a password set in the file.
  std::string SltPassword;
  // Merged with "always" and without a json key: even if the file sets it under its own name, a
  // command line without the flag puts it back to false. Authentication can thus be switched off
  // only by the command line of the current start.
  bool BypassAuth = false;
  // Kept as text, with an empty string for not given. No function in component_configs.cc reads
  // it, because start-up supplies the panic action to the components itself.
  std::string ActionOnPanic;
  // Follows the same "always" rule as BypassAuth, so a true in the file does not outlast the
  // merge; the flag has to be given at each start.
  bool StartRestServer = false;
  std::string RuntimeEnvironment;
  bool EnableMockGetKXQToken = false;
  // Postgres options
  std::string PostgresCoredb;
  // The core and state databases each have their own connection string. The record has none for
  // the time-series database, which appears here only through its pool limits and its size and
  // retention settings.
  std::string PostgresSttdb;
  // Merged by the ordinary rule, where false counts as not given: either source can switch this
  // on, but the command line cannot switch off a true from the file.
  bool PostgresContainerCreate = false;
  // The short name p belongs to this port and not to SltPort, so "-p 5433" moves the development
  // database and leaves the management server's port alone.
  int PostgresContainerPort = 0;
  std::string PostgresSQLSource;
  // Each of the three databases has its own trio of pool limits: open connections, lifetime and
  // idle connections. They are merged one by one, so the command line can raise one limit while
  // the file still supplies the other two.
  int PostgresCoredbMaxOpenConns = 0;
  // The unit is in the field name and the file key but not in the long name, which ends in
  // "lifetime"; 1800 means 30 minutes in either place.
  int PostgresCoredbMaxConnLifetimeSecs = 0;
  // Nothing here compares this with the open limit: 20 idle against 10 open reaches the store's
  // configuration exactly as given.
  int PostgresCoredbMaxIdleConns = 0;
  // Limits for the state database only; they do not fall back to the core database's numbers when
  // left at 0.
  int PostgresSttdbMaxOpenConns = 0;
  int PostgresSttdbMaxConnLifetimeSecs = 0;
  int PostgresSttdbMaxIdleConns = 0;
  // A third, separate pool: the connections the service may open in total are governed by the sum
  // of the three open limits, so 20, 10 and 30 allow for 60.
  int PostgresTsdbMaxOpenConns = 0;
  int PostgresTsdbMaxConnLifetimeSecs = 0;
  int PostgresTsdbMaxIdleConns = 0;
  // Holds the path and not the key, so the record contains no key material. The file's 128
  // hexadecimal characters make 64 bytes, as two characters encode one byte.
  std::string CoredbSecretKeyFile;
  // Provider Manager options
  int ProviderRefreshPeriod = 0;
  // Independent of ProviderRefreshPeriod, so shortening one does not shorten the other. Zero means
  // that the component picks its own period, and therefore cannot be used to switch the refresh
  // off.
  int CounterRefreshPeriod = 0;
  // Read twice, by providerManagerConfigOf and by queryControllerConfigOf. A value chosen to suit
  // slow provider refreshes also lengthens how long the query controller waits for an external
  // operation.
  int ProviderExternalOpTout = 0;
  // Keyed by the host id: "h1:node-a" is held as h1 with the address node-a. A map has room for
  // one address per id and is walked in the order of the ids, not in the order in which they were
  // given.
  std::map<std::string, std::string> FixedInventory;
  // Stated in the negative so that the zero value means the provider manager runs. As with
  // PostgresContainerCreate, the command line can set it but cannot take back a true from the
  // file. EnablePM is derived from the merged value, so until merging is finished both read false
  // and EnablePM must not be relied on.
  bool DisablePM = false;
  // Not an option: the opposite of DisablePM once merged.
  bool EnablePM = false;
  // AcqSpec Synthesizer options
  std::vector<synthesis::SynthMapping> AcqSynthOptions;
  // TSDB config options
  int TsdbRetentionSecs = 0;
  // Has no json key, so the file has to spell it "TsdbPartRangeSecs", unlike the lower-case keys
  // of the Postgres options. A value of 86400 makes it one day.
  int TsdbPartRangeSecs = 0;
  // 64 bits wide because it counts bytes: 100 GiB is 107374182400, far beyond the 2147483647 that
  // a 32-bit int can hold.
  int64_t TsdbSizeMaxBytes = 0;
  // An absolute number of bytes and not a percentage of TsdbSizeMaxBytes: 80 would mean 80 bytes.
  // For a mark at 80 percent of 100000000000 bytes, give 80000000000.
  int64_t TsdbSizeWatermark = 0;
  // Merged with "always", so the recomputation happens only for a start whose command line asks
  // for it and cannot be left on through the file.
  bool TsdbSizesRecompute = false;
  // Log options
  std::string StdOutputFile;
  // An empty string is kept and handed to the loggers as it is; standard error is their reading of
  // it, not a name stored here.
  std::string ErrOutputFile;
  // Handed on as text by logSettingsOf. It sets only the level at which logging starts, so it need
  // not match the level in force later.
  std::string LogLevel;
  // In megabytes, not bytes: 5 rotates at 5 MB. It does not govern the telemetry log, which has
  // IntrospectLogMaxSize.
  int LogMaxSize = 0;
  // Together with LogMaxSize this bounds the disk space: 10 files of 10 MB come to about 100 MB of
  // rotated logs, besides the file being written.
  int LogMaxBackup = 0;
  // Introspection options
  int IntrospectLogFreqSec = 0;
  // Although its key and long name end in "stdout", leaving it empty sends telemetry to the main
  // log, wherever StdOutputFile directs that.
  std::string IntrospectLogOutputFile;
  // Separate from LogMaxSize even if unset: a main log set to rotate at 50 MB does not raise this
  // one.
  int IntrospectLogMaxSize = 0;
  // Counts telemetry files only, so the space they take comes on top of what the main and error
  // logs use.
  int IntrospectLogMaxBackup = 0;
  // Provider Proxy Pool options
  std::string Policy;
  // SLThelper options
  int DalClientMaxConnsPerHost = 0;
  // Limits how long an unused connection is kept, not how long a request may take.
  int DalClientIdleConnTimeoutSecs = 0;
  // Bounds only the connections waiting for reuse; those carrying requests are limited by
  // DalClientMaxConnsPerHost.
  int DalClientMaxIdleConns = 0;
  // In seconds like the idle time-out, but a different matter: this spaces the probes on a
  // connection, while the time-out decides when an unused one is dropped.
  int DalClientKeepAliveSecs = 0;
  // Cache Sync options
  int SyncInterval = 0;
  // OAP Data Dispatcher options
  std::optional<int> HostDataChannelSize;
  // The optionals of this group tell "not given" apart from a number. An optional does not convert
  // to int by itself, so dispatcherConfigOf carries an unset value through to the dispatcher
  // instead of turning it into 0.
  std::optional<int> ObservabilityDataChannelSize;
  std::optional<int> NaxtDataChannelSize;
  std::optional<int> GwSpanDataChannelSize;
  // Each of the four data streams has a buffer size and a worker count of its own. More workers
  // for host data therefore take nothing from the observability, NAXT or gateway span streams.
  std::optional<int> HostWSSWorkerCount;
  std::optional<int> ObservabilityWSSWorkerCount;
  std::optional<int> NaxtWSSWorkerCount;
  std::optional<int> GwSpanWSSWorkerCount;
  // Three states: unset, false and true. Testing the optional itself only tells whether a value is
  // present, so an optional holding false still tests as true; read the contained value to learn
  // the setting.
  std::optional<bool> WSSDisableCompression;
  // A plain int, unlike the optionals above, so 0 stands both for not given and for a zero in the
  // file. The name has no unit; the number is seconds, so 3600 means one hour.
  int KXQTokenRenewalInterval = 0;
  // Applies after a failed renewal, while KXQTokenRenewalInterval spaces the regular ones; the
  // relation of the two is not checked here.
  int KXQTokenRenewalRetryInterval = 0;
  // Its key and long name start with "worker" and not with "wss", so a search of a configuration
  // file for the field's name will not find it.
  int WSSConnRetryInterval = 0;
  // SLT Discovery Agent configuration options
  int SLTDAClientMaxConnsPerHost = 0;
  // Here the idle limit comes before the idle time-out, the reverse of the DalClient group.
  // inventoryConfigOf assigns by member name, so the difference does no harm there, but positional
  // initialization would swap the two numbers.
  int SLTDAClientMaxIdleConns = 0;
  // Seconds, as for the DalClient field of the same ending; the two clients do not share the
  // value.
  int SLTDAClientIdleConnTimeoutSecs = 0;
  int SLTDAClientKeepAliveSecs = 0;
  // Concerns repeated API calls to the discovery agent and not its connections, so
  // inventoryConfigOf places it beside the two client configurations and not inside one.
  int SLTDAAPIRetryIntervalSecs = 0;
  // Stats Controller options
  int SCDataChannelSize = 0;
  // Acquisition Specs Creator options
  int AcqSpecCUDIntervalSecs = 0;
  // NAXT Collector Config options
  std::string NaxtQuerySpecFilePath;
  // collectionConfigOf copies this inside braces, where C++ rejects narrowing from int64_t to int.
  // Changing the width here or in the collector's configuration thus has to be done on both sides.
  int64_t NaxtBufferSize = 0;
  // Used after a failure only; a collection that runs well is not slowed down by a large value.
  int64_t CollectorRetryIntervalSec = 0;
  // Periodic, in contrast to the retry interval above: 300 looks for DURV providers every five
  // minutes whether or not anything failed.
  int DurvDiscoveryIntervalSec = 0;
};

// The one declaration of the options: for each field its configuration-file key (json; a field
// without one is read under its own name), its command-line names (long, short), group,
// description, allowed values (choice, comma-separated), and how a command-line value overrides
// the file's (merge "always": the command line's value even when not given; otherwise a given
// value, one that is not zero or empty, replaces the file's, so a negative number does too).
// Values are not checked here: each component decides what a value means, and refuses one it
// cannot take where it takes it. Fields without a long name are no options.
PELDOR_RECORD(
    peldorConfig, "main",
    PELDOR_FIELD(
        SltHost,
        R"(json:"slt_host" long:"slthost" group:"General options" description:"the management )"
        R"(server's host name or address; default localhost")"),
    PELDOR_FIELD(SltPort, R"(json:"slt_port" long:"sltport" group:"General options" )"
                          R"(description:"the management server's API port; default 443")"),
    PELDOR_FIELD(
        SltUser,
        R"(json:"slt_user" long:"slt-user" group:"General options" description:"the user name )"
        R"(for the management server")"),
    PELDOR_FIELD(
        SltPassword,
        R"(json:"slt_pwd" long:"slt-pwd" group:"General options" description:"the password for )"
        R"(the management server")"),
    PELDOR_FIELD(
        BypassAuth,
        R"(long:"bypass-auth" group:"General options" merge:"always" description:"switch off API )"
        R"(authentication; refused inside the appliance")"),
    PELDOR_FIELD(
        ActionOnPanic,
        R"(json:"action_on_panic" long:"action-on-panic" group:"General options" )"
        R"(choice:"exit,recover" description:"the process-wide action on a panic; not given )"
        R"(means exit")"),
    PELDOR_FIELD(
        StartRestServer,
        R"(long:"start-rest-server" group:"General options" merge:"always" description:"also )"
        R"(start the REST server")"),
    PELDOR_FIELD(RuntimeEnvironment,
                 R"(json:"runtime_environment" long:"runtime-environment" group:"General options" )"
                 R"(description:"accepted and stored; not used")"),
    PELDOR_FIELD(EnableMockGetKXQToken,
                 R"(long:"enable-mock-get-kxq-token" group:"General options" merge:"always" )"
                 R"(description:"accepted and stored; not used")"),
    PELDOR_FIELD(PostgresCoredb,
                 R"(json:"postgres_coredb" long:"postgres-coredb" group:"Postgres options" )"
                 R"(description:"connection string of the core database")"),
    PELDOR_FIELD(PostgresSttdb,
                 R"(json:"postgres_sttdb" long:"postgres-sttdb" group:"Postgres options" )"
                 R"(description:"connection string of the state database")"),
    PELDOR_FIELD(
        PostgresContainerCreate,
        R"(json:"postgres_container_create" long:"postgres-container-create" short:"d" )"
        R"(group:"Postgres options" description:"development database in a local container: )"
        R"(keeps the PostgreSQL environment variables")"),
    PELDOR_FIELD(PostgresContainerPort,
                 R"(json:"postgres_container_port" long:"postgres-container-port" short:"p" )"
                 R"(group:"Postgres options" description:"port of the development )"
                 R"(database container")"),
    PELDOR_FIELD(
        PostgresSQLSource,
        R"(json:"postgres_sql_source" long:"postgres-sql-source" group:"Postgres options" )"
        R"(description:"source path of the development database's SQL")"),
    PELDOR_FIELD(
        PostgresCoredbMaxOpenConns,
        R"(json:"postgres_coredb_max_open_conns" long:"postgres-coredb-max-open-conns" )"
        R"(group:"Postgres options" description:"most open connections to the core database")"),
    PELDOR_FIELD(PostgresCoredbMaxConnLifetimeSecs,
                 R"(json:"postgres_coredb_max_conn_lifetime_secs" )"
                 R"(long:"postgres-coredb-max-conn-lifetime" group:"Postgres options" )"
                 R"(description:"longest use of one core-database connection, in seconds")"),
    PELDOR_FIELD(PostgresCoredbMaxIdleConns,
                 R"(json:"postgres_coredb_max_idle_conns" long:"postgres-coredb-max-idle-conns" )"
                 R"(group:"Postgres options" description:"most idle core-database connections")"),
    PELDOR_FIELD(
        PostgresSttdbMaxOpenConns,
        R"(json:"postgres_sttdb_max_open_conns" long:"postgres-sttdb-max-open-conns" )"
        R"(group:"Postgres options" description:"most open connections to the state database")"),
    PELDOR_FIELD(
        PostgresSttdbMaxConnLifetimeSecs,
        R"(json:"postgres_sttdb_max_conn_lifetime_secs" long:"postgres-sttdb-max-conn-lifetime" )"
        R"(group:"Postgres options" description:"longest use of one state-database connection, )"
        R"(in seconds")"),
    PELDOR_FIELD(PostgresSttdbMaxIdleConns,
                 R"(json:"postgres_sttdb_max_idle_conns" long:"postgres-sttdb-max-idle-conns" )"
                 R"(group:"Postgres options" description:"most idle state-database connections")"),
    PELDOR_FIELD(
        PostgresTsdbMaxOpenConns,
        R"(json:"postgres_tsdb_max_open_conns" long:"postgres-tsdb-max-open-conns" )"
        R"(group:"Postgres options" description:"most open connections to the time-series )"
        R"(database")"),
    PELDOR_FIELD(
        PostgresTsdbMaxConnLifetimeSecs,
        R"(json:"postgres_tsdb_max_conn_lifetime_secs" long:"postgres-tsdb-max-conn-lifetime" )"
        R"(group:"Postgres options" description:"longest use of one time-series-database )"
        R"(connection, in seconds")"),
    PELDOR_FIELD(
        PostgresTsdbMaxIdleConns,
        R"(json:"postgres_tsdb_max_idle_conns" long:"postgres-tsdb-max-idle-conns" )"
        R"(group:"Postgres options" description:"most idle time-series-database connections")"),
    PELDOR_FIELD(
        CoredbSecretKeyFile,
        R"(json:"coredb_secret_key_file" long:"coredb-secret-key-file" group:"Postgres options" )"
        R"(description:"file holding the 64-byte key (128 hexadecimal characters) that encrypts )"
        R"(the push endpoints' secrets in the core database")"),
    PELDOR_FIELD(
        ProviderRefreshPeriod,
        R"(json:"provider_refresh_period" long:"provider-refresh-period" group:"Provider Manager )"
        R"(options" description:"period of the provider refresh, in seconds; default 660")"),
    PELDOR_FIELD(
        CounterRefreshPeriod,
        R"(json:"counter_refresh_period" long:"counter-refresh-period" group:"Provider Manager )"
        R"(options" description:"period of the counter refresh, in seconds; default 780")"),
    PELDOR_FIELD(
        ProviderExternalOpTout,
        R"(json:"provider_external_op_tout" long:"provider-external-op-tout" group:"Provider )"
        R"(Manager options" description:"time-out of an external operation, in seconds; default )"
        R"(180")"),
    PELDOR_FIELD(
        FixedInventory,
        R"(json:"fixed_inventory" long:"fixed-inventory" short:"i" group:"Provider Manager )"
        R"(options" description:"development inventory: a host as id:address instead of the )"
        R"(management server's inventory; repeatable")"),
    PELDOR_FIELD(
        DisablePM,
        R"(json:"disable_pm" long:"disable-pm" group:"Provider Manager options" description:"do )"
        R"(not start the provider manager and the pull pipeline")"),
    PELDOR_FIELD(EnablePM, ""),
    PELDOR_FIELD(AcqSynthOptions,
                 R"(long:"acq-synth-opts" short:"s" group:"AcqSpec Synthesizer options" )"
                 R"(description:"AcqSpec Synthesizer options. Default is empty.")"),
    PELDOR_FIELD(TsdbRetentionSecs,
                 R"(long:"tsdb-retention" group:"TSDB config options" description:"overrides the )"
                 R"(retention, in seconds")"),
    PELDOR_FIELD(TsdbPartRangeSecs,
                 R"(long:"tsdb-partrange" group:"TSDB config options" description:"overrides the )"
                 R"(partition range, in seconds")"),
    PELDOR_FIELD(
        TsdbSizeMaxBytes,
        R"(long:"tsdb-size-max-bytes" group:"TSDB config options" description:"overrides the )"
        R"(maximum size, in bytes")"),
    PELDOR_FIELD(
        TsdbSizeWatermark,
        R"(long:"tsdb-size-watermark" group:"TSDB config options" description:"overrides the )"
        R"(size watermark, in bytes")"),
    PELDOR_FIELD(
        TsdbSizesRecompute,
        R"(long:"recompute-ptsdb-size" group:"TSDB config options" merge:"always" )"
        R"(description:"recompute the size limits from the size of the store's partition")"),
    PELDOR_FIELD(
        StdOutputFile,
        R"(json:"log_stdout" long:"log-stdout" group:"Log options" description:"main log file; )"
        R"(none: standard output")"),
    PELDOR_FIELD(
        ErrOutputFile,
        R"(json:"log_errout" long:"log-errout" group:"Log options" description:"error log file; )"
        R"(none: standard error")"),
    PELDOR_FIELD(
        LogLevel,
        R"(json:"log_level" long:"log-level" group:"Log options" choice:"debug,info,warn,error" )"
        R"(description:"starting level; none: info")"),
    PELDOR_FIELD(
        LogMaxSize,
        R"(json:"log_max_size" long:"log-max-size" group:"Log options" description:"size in MB )"
        R"(at which a log file rotates; none: 10")"),
    PELDOR_FIELD(
        LogMaxBackup,
        R"(json:"log_max_backup" long:"log-max-backup" group:"Log options" description:"rotated )"
        R"(files kept; none: 10")"),
    PELDOR_FIELD(
        IntrospectLogFreqSec,
        R"(json:"introspect_log_freq_sec" long:"introspect-log-freq-sec" group:"Introspection )"
        R"(options" description:"period of the telemetry log in seconds; below 1: 60")"),
    PELDOR_FIELD(
        IntrospectLogOutputFile,
        R"(json:"introspect_log_stdout" long:"introspect-log-stdout" group:"Introspection )"
        R"(options" description:"telemetry log file; none: the main log")"),
    PELDOR_FIELD(
        IntrospectLogMaxSize,
        R"(json:"introspect_log_max_size" long:"introspect-log-max-size" group:"Introspection )"
        R"(options" description:"rotation size of the telemetry log in MB; none: 10")"),
    PELDOR_FIELD(
        IntrospectLogMaxBackup,
        R"(json:"introspect_log_max_backup" long:"introspect-log-max-backup" )"
        R"(group:"Introspection options" description:"rotated telemetry files kept; none: 10")"),
    PELDOR_FIELD(
        Policy,
        R"(json:"policy" long:"propool-policy" group:"Provider Proxy Pool options" )"
        R"(choice:"two-lanes" description:"the pool's admission policy; anything but two-lanes )"
        R"(means free for all")"),
    PELDOR_FIELD(
        DalClientMaxConnsPerHost,
        R"(json:"dal_client_max_conns_per_host" long:"dal-client-max-conns-per-host" )"
        R"(group:"SLThelper options" description:"most open connections to the management )"
        R"(server")"),
    PELDOR_FIELD(
        DalClientIdleConnTimeoutSecs,
        R"(json:"dal_client_idle_conn_timeout_secs" long:"dal-client-idle-conn-timeout-secs" )"
        R"(group:"SLThelper options" description:"longest idle time of a connection, in seconds")"),
    PELDOR_FIELD(
        DalClientMaxIdleConns,
        R"(json:"dal_client_max_idle_conns" long:"dal-client-max-idle-conns" group:"SLThelper )"
        R"(options" description:"most idle connections in the pool")"),
    PELDOR_FIELD(
        DalClientKeepAliveSecs,
        R"(json:"dal_client_keep_alive_secs" long:"dal-client-keep-alive-secs" group:"SLThelper )"
        R"(options" description:"interval of keep-alive probes, in seconds")"),
    PELDOR_FIELD(SyncInterval,
                 R"(json:"sync_interval" long:"sync-interval" group:"Cache Sync options" )"
                 R"(description:"accepted and stored; not used")"),
    PELDOR_FIELD(HostDataChannelSize,
                 R"(json:"host_data_channel_size" long:"host-data-channel-size" group:"OAP Data )"
                 R"(Dispatcher options" description:"buffer of the QBX host data channel")"),
    PELDOR_FIELD(
        ObservabilityDataChannelSize,
        R"(json:"observability_data_channel_size" long:"observability-data-channel-size" )"
        R"(group:"OAP Data Dispatcher options" description:"buffer of the observability data )"
        R"(channel")"),
    PELDOR_FIELD(NaxtDataChannelSize,
                 R"(json:"naxt_data_channel_size" long:"naxt-data-channel-size" group:"OAP Data )"
                 R"(Dispatcher options" description:"buffer of the NAXT data channel")"),
    PELDOR_FIELD(
        GwSpanDataChannelSize,
        R"(json:"gw_span_data_channel_size" long:"gw-span-data-channel-size" group:"OAP Data )"
        R"(Dispatcher options" description:"buffer of the gateway span data channel")"),
    PELDOR_FIELD(
        HostWSSWorkerCount,
        R"(json:"host_wss_worker_count" long:"host-wss-worker-count" group:"OAP Data Dispatcher )"
        R"(options" description:"websocket workers for QBX host data")"),
    PELDOR_FIELD(
        ObservabilityWSSWorkerCount,
        R"(json:"observability_wss_worker_count" long:"observability-wss-worker-count" )"
        R"(group:"OAP Data Dispatcher options" description:"websocket workers for observability )"
        R"(data")"),
    PELDOR_FIELD(
        NaxtWSSWorkerCount,
        R"(json:"naxt_wss_worker_count" long:"naxt-wss-worker-count" group:"OAP Data Dispatcher )"
        R"(options" description:"websocket workers for NAXT data")"),
    PELDOR_FIELD(
        GwSpanWSSWorkerCount,
        R"(json:"gw_span_wss_worker_count" long:"gw-span-wss-worker-count" group:"OAP Data )"
        R"(Dispatcher options" description:"websocket workers for gateway span data")"),
    PELDOR_FIELD(
        WSSDisableCompression,
        R"(json:"wss_disable_compression" long:"wss-disable-compression" group:"OAP Data )"
        R"(Dispatcher options" description:"switch off compression on the websocket connections")"),
    PELDOR_FIELD(
        KXQTokenRenewalInterval,
        R"(json:"kxq_token_renewal_interval" long:"kxq-token-renewal-interval" group:"OAP Data )"
        R"(Dispatcher options" description:"renewal interval of the platform token, in seconds")"),
    PELDOR_FIELD(
        KXQTokenRenewalRetryInterval,
        R"(json:"kxq_token_renewal_retry_interval" long:"kxq-token-renewal-retry-interval" )"
        R"(group:"OAP Data Dispatcher options" description:"retry interval of a failed renewal, )"
        R"(in seconds")"),
    PELDOR_FIELD(
        WSSConnRetryInterval,
        R"(json:"worker_conn_retry_interval" long:"worker-conn-retry-interval" group:"OAP Data )"
        R"(Dispatcher options" description:"retry interval of a worker's connection, in seconds")"),
    PELDOR_FIELD(
        SLTDAClientMaxConnsPerHost,
        R"(json:"sltda_client_max_conns_per_host" long:"sltda-client-max-conns-per-host" )"
        R"(group:"SLT Discovery Agent configuration options" description:"most open connections )"
        R"(to the discovery agent")"),
    PELDOR_FIELD(
        SLTDAClientMaxIdleConns,
        R"(json:"sltda_client_max_idle_conns" long:"sltda-client-max-idle-conns" group:"SLT )"
        R"(Discovery Agent configuration options" description:"most idle connections")"),
    PELDOR_FIELD(
        SLTDAClientIdleConnTimeoutSecs,
        R"(json:"sltda_client_idle_conn_timeout_secs" long:"sltda-client-idle-conn-timeout-secs" )"
        R"(group:"SLT Discovery Agent configuration options" description:"longest idle time of a )"
        R"(connection, in seconds")"),
    PELDOR_FIELD(
        SLTDAClientKeepAliveSecs,
        R"(json:"sltda_client_keep_alive_secs" long:"sltda-client-keep-alive-secs" group:"SLT )"
        R"(Discovery Agent configuration options" description:"interval of keep-alive probes, in )"
        R"(seconds")"),
    PELDOR_FIELD(
        SLTDAAPIRetryIntervalSecs,
        R"(json:"sltda_api_retry_interval_secs" long:"sltda-api-retry-interval-secs" group:"SLT )"
        R"(Discovery Agent configuration options" description:"retry interval of the discovery )"
        R"(agent's API calls, in seconds")"),
    PELDOR_FIELD(
        SCDataChannelSize,
        R"(json:"scntrlr_data_channel_size" long:"scntrlr-data-channel-size" group:"Stats )"
        R"(Controller options" description:"Buffered channel size of stats controller")"),
    PELDOR_FIELD(
        AcqSpecCUDIntervalSecs,
        R"(json:"acq_specs_cud_interval_secs" long:"acq-specs-cud-interval-secs" )"
        R"(group:"Acquisition Specs Creator options" description:"Interval in seconds at which )"
        R"(acq specs are updated with inventory")"),
    PELDOR_FIELD(
        NaxtQuerySpecFilePath,
        R"(json:"naxt_query_spec_file_path" long:"naxt-query-spec-file-path" group:"NAXT )"
        R"(Collector Config options" description:"the file with the query spec for collecting )"
        R"(NAXT data")"),
    PELDOR_FIELD(
        NaxtBufferSize,
        R"(json:"naxt_buffer_size" long:"naxt-buffer-size" group:"NAXT Collector Config options" )"
        R"(description:"buffer size of the stream the NAXT side creates for its outgoing data")"),
    PELDOR_FIELD(
        CollectorRetryIntervalSec,
        R"(json:"collector_retry_interval_sec" long:"collector-retry-interval-sec" group:"NAXT )"
        R"(Collector Config options" description:"Interval in seconds at which the data )"
        R"(collection will be retried if there is any failure")"),
    PELDOR_FIELD(
        DurvDiscoveryIntervalSec,
        R"(json:"durv_discovery_interval_sec" long:"durv-discovery-interval-sec" group:"NAXT )"
        R"(Collector Config options" description:"period of the DURV provider discovery, in )"
        R"(seconds")"))

// The appliance port file: {"internal-ports":{"rules":[{"name":...,"port":...}, ...]}}.
struct dwixPortRule {
  // One entry of the rules list: {"name":"api","port":8080} corresponds to Name "api" and Port
  // 8080. Nothing in the type keeps names unique.
  std::string Name;
  // Stays 0 if no port is set, so a reader has to treat 0 as missing. An int holds the full port
  // range up to 65535 but also larger and negative numbers, which the type does not exclude.
  int Port = 0;
};
// Mirrors the object under "internal-ports". The vector keeps the entries in order, duplicates
// included, so finding a port by its name means walking the list.
struct dwixPortInternal {
  std::vector<dwixPortRule> Rules;
};
// The root of the port file, with one struct for each level of nesting, so that the types follow
// the shape of the JSON.
struct dwixPort {
  // Held by value, so it exists even in a default-made dwixPort; an absent "internal-ports" object
  // then cannot be told from one with an empty rules list.
  dwixPortInternal InternalPorts;
};

}  // namespace peldor
