// The only translation unit that includes CLI11: it is header-only and slow to compile.
#include "main/command_line.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <sstream>

#include "base/gofmt/duration.h"
#include "main/byte_size.h"

namespace peldor {
namespace {

constexpr const char* kTopLevelGroup = "Application Options";

// Declares options into one group of the help text.
class Declarer {
 public:
  Declarer(CLI::App& app, std::string group) : app_(app), group_(std::move(group)) {}

  template <class T>
  CLI::Option* Value(const std::string& names, T& target, const std::string& help) {
    return app_.add_option(names, target, help)->group(group_);
  }
  CLI::Option* Flag(const std::string& names, bool& target, const std::string& help) {
    return app_.add_flag(names, target, help)->group(group_);
  }
  CLI::Option* Duration(const std::string& names, base::Duration& target, const std::string& help) {
    return Converted(names, help, [&target](const std::string& text) {
      auto [d, err] = base::gofmt::ParseDuration(text);
      if (err) return err;
      target = d;
      return base::Error();
    });
  }
  CLI::Option* ByteSize(const std::string& names, int64_t& target, const std::string& help) {
    return Converted(names, help, [&target](const std::string& text) {
      auto [n, err] = ParseByteSize(text);
      if (err) return err;
      target = n;
      return base::Error();
    });
  }
  // Repeatable: every occurrence's value goes to `add`, which throws CLI::ConversionError to
  // refuse it.
  CLI::Option* Each(const std::string& names, std::function<void(const std::string&)> add,
                    const std::string& help) {
    return app_
        .add_option_function<std::vector<std::string>>(
            names,
            [add = std::move(add)](const std::vector<std::string>& values) {
              for (const std::string& v : values) add(v);
            },
            help)
        ->group(group_);
  }
  template <class T>
  CLI::Option* Optional(const std::string& names, std::optional<T>& target,
                        const std::string& help) {
    return app_
        .add_option_function<T>(
            names, [&target](const T& v) { target = v; }, help)
        ->group(group_);
  }
  CLI::Option* OptionalFlag(const std::string& names, std::optional<bool>& target,
                            const std::string& help) {
    return app_
        .add_flag_function(
            names, [&target](std::int64_t n) { target = n > 0; }, help)
        ->group(group_);
  }

 private:
  CLI::Option* Converted(const std::string& names, const std::string& help,
                         std::function<base::Error(const std::string&)> convert) {
    return app_
        .add_option_function<std::string>(
            names,
            [names, convert = std::move(convert)](const std::string& text) {
              if (base::Error err = convert(text)) throw CLI::ConversionError(names, err.Text());
            },
            help)
        ->group(group_);
  }

  CLI::App& app_;
  std::string group_;
};

std::string Show(base::Duration d) { return base::gofmt::FormatDuration(d); }

// How one server's listener options are named: the JSON-RPC server's carry the prefix
// "jsonrpc-" and fallbacks starting "JRPC_"; the REST servers' have neither.
template <class Options>
struct ListenerNaming {
  std::string group;
  std::string prefix;
  std::string envPrefix;
  int Options::*port;
  int Options::*tlsPort;
  std::string schemeHelp;
  std::string keyHelp;
};

constexpr const char* kKeepAliveHelp =
    "sets the TCP keep-alive timeouts on accepted connections. It prunes dead TCP connections "
    "( e.g. closing laptop mid-download)";
constexpr const char* kReadTimeoutHelp = "maximum duration before timing out read of the request";
constexpr const char* kWriteTimeoutHelp =
    "maximum duration before timing out write of the response";
constexpr const char* kListenLimitHelp = "limit the number of outstanding requests";

template <class Options>
void DeclareListeners(CLI::App& app, Options& o, const ListenerNaming<Options>& n) {
  Declarer d(app, n.group);
  auto name = [&](const char* option) { return "--" + n.prefix + option; };
  auto env = [&](const char* variable) { return n.envPrefix + variable; };
  d.Value(name("scheme"), o.EnabledListeners, n.schemeHelp);
  d.Duration(name("cleanup-timeout"), o.CleanupTimeout,
             "grace period for which to wait before killing idle connections")
      ->default_str(Show(o.CleanupTimeout));
  d.Duration(name("graceful-timeout"), o.GracefulTimeout,
             "grace period for which to wait before shutting down the server")
      ->default_str(Show(o.GracefulTimeout));
  d.ByteSize(name("max-header-size"), o.MaxHeaderSize,
             "controls the maximum number of bytes the server will read parsing the request "
             "header's keys and values, including the request line. It does not limit the size "
             "of the request body.")
      ->default_str("1MiB");
  d.Value(name("host"), o.Host, "the IP to listen on")->envname(env("HOST"))->default_str(o.Host);
  d.Value(name("port"), o.*n.port,
          "the port to listen on for insecure connections, defaults to a random value")
      ->envname(env("PORT"));
  d.Value(name("listen-limit"), o.ListenLimit, kListenLimitHelp);
  d.Duration(name("keep-alive"), o.KeepAlive, kKeepAliveHelp)->default_str(Show(o.KeepAlive));
  d.Duration(name("read-timeout"), o.ReadTimeout, kReadTimeoutHelp)
      ->default_str(Show(o.ReadTimeout));
  d.Duration(name("write-timeout"), o.WriteTimeout, kWriteTimeoutHelp)
      ->default_str(Show(o.WriteTimeout));
  d.Value(name("tls-host"), o.TLSHost,
          "the IP to listen on for tls, when not specified it's the same as --host")
      ->envname(env("TLS_HOST"));
  d.Value(name("tls-port"), o.*n.tlsPort,
          "the port to listen on for secure connections, defaults to a random value")
      ->envname(env("TLS_PORT"));
  d.Value(name("tls-certificate"), o.TLSCertificate,
          "the certificate to use for secure connections")
      ->envname(env("TLS_CERTIFICATE"));
  d.Value(name("tls-key"), o.TLSCertificateKey, n.keyHelp)->envname(env("TLS_PRIVATE_KEY"));
  d.Value(name("tls-ca"), o.TLSCACertificate,
          "the certificate authority file to be used with mutual tls auth")
      ->envname(env("TLS_CA_CERTIFICATE"));
  d.Value(name("tls-listen-limit"), o.TLSListenLimit, kListenLimitHelp);
  d.Duration(name("tls-keep-alive"), o.TLSKeepAlive, kKeepAliveHelp);
  d.Duration(name("tls-read-timeout"), o.TLSReadTimeout, kReadTimeoutHelp);
  d.Duration(name("tls-write-timeout"), o.TLSWriteTimeout, kWriteTimeoutHelp);
}

void DeclareJsonrpcServer(CLI::App& app, jsonrpc::ServerOptions& o) {
  DeclareListeners<jsonrpc::ServerOptions>(
      app, o,
      {kTopLevelGroup, "jsonrpc-", "JRPC_", &jsonrpc::ServerOptions::JsonrpcPort,
       &jsonrpc::ServerOptions::JsonrpcTLSPort,
       "the listeners to enable, this can be repeated and defaults to the scheme HTTP",
       "the private key to use for secure conections"});
  Declarer d(app, kTopLevelGroup);
  d.Value("--dwix-auth-json", o.DwixAuthJsonPathUserOption,
          "the API metadata file com.tuvora.peldor_metadata.json that configures the "
          "authorisation filter (default resources/jsonrpc/com.tuvora.peldor_metadata.json)");
  d.Value("--resource-bundles-dir", o.ResourceBundlesDirPathUserOption,
          "the directory of the resource bundles for localisation (default resources/messages)");
}

void DeclareRestServer(CLI::App& app, const std::string& group, base::http::RestServerOptions& o) {
  using Options = base::http::RestServerOptions;
  DeclareListeners<Options>(
      app, o,
      {group, "", "", &Options::Port, &Options::TLSPort,
       "the listeners to enable, this can be repeated and defaults to the schemes in the "
       "swagger spec",
       "the private key to use for secure connections"});
  Declarer d(app, group);
  d.Value("--socket-path", o.SocketPath, "the unix socket to listen on")->default_str(o.SocketPath);
}

void DeclareMain(CLI::App& app, MainOptions& m) {
  peldorConfig& v = m.values;
  {
    Declarer d(app, "General options");
    d.Value("-c,--config", m.Config, "the JSON configuration file");
    d.Value("--slthost", v.SltHost,
            "the management server's host name or address (default localhost)");
    d.Value("--sltport", v.SltPort, "the management server's API port (default 443)");
    d.Value("--slt-user", v.SltUser, "the user name for the management server");
    d.Value("--slt-pwd", v.SltPassword, "the password for the management server");
    d.Flag("--bypass-auth", v.BypassAuth,
           "switch off API authentication (refused inside the appliance)");
    d.Value("--action-on-panic", v.ActionOnPanic,
            "the process-wide action on a panic; not given means exit")
        ->check(CLI::IsMember({"exit", "recover"}));
    d.Flag("--start-rest-server", v.StartRestServer, "also start the REST server");
    d.Value("--peldor-appliance-port-file", m.PeldorAppliancePortFile,
            "the port file read inside the appliance when no JSON-RPC port is given");
    d.Value("--runtime-environment", v.RuntimeEnvironment, "accepted and stored; not used");
    d.Flag("--enable-mock-get-kxq-token", v.EnableMockGetKXQToken, "accepted and stored; not used");
  }
  {
    Declarer d(app, "Postgres options");
    d.Value("--postgres-coredb", v.PostgresCoredb, "connection string of the core database");
    d.Value("--postgres-sttdb", v.PostgresSttdb, "connection string of the state database");
    d.Flag("-d,--postgres-container-create", v.PostgresContainerCreate,
           "development database in a local container: keeps the PostgreSQL environment "
           "variables");
    d.Value("-p,--postgres-container-port", v.PostgresContainerPort,
            "port of the development database container");
    d.Value("--postgres-sql-source", v.PostgresSQLSource,
            "source path of the development database's SQL");
    d.Value("--postgres-coredb-max-open-conns", v.PostgresCoredbMaxOpenConns,
            "most open connections to the core database");
    d.Value("--postgres-coredb-max-conn-lifetime", v.PostgresCoredbMaxConnLifetimeSecs,
            "longest use of one core-database connection, in seconds");
    d.Value("--postgres-coredb-max-idle-conns", v.PostgresCoredbMaxIdleConns,
            "most idle core-database connections");
    d.Value("--postgres-sttdb-max-open-conns", v.PostgresSttdbMaxOpenConns,
            "most open connections to the state database");
    d.Value("--postgres-sttdb-max-conn-lifetime", v.PostgresSttdbMaxConnLifetimeSecs,
            "longest use of one state-database connection, in seconds");
    d.Value("--postgres-sttdb-max-idle-conns", v.PostgresSttdbMaxIdleConns,
            "most idle state-database connections");
    d.Value("--postgres-tsdb-max-open-conns", v.PostgresTsdbMaxOpenConns,
            "most open connections to the time-series database");
    d.Value("--postgres-tsdb-max-conn-lifetime", v.PostgresTsdbMaxConnLifetimeSecs,
            "longest use of one time-series-database connection, in seconds");
    d.Value("--postgres-tsdb-max-idle-conns", v.PostgresTsdbMaxIdleConns,
            "most idle time-series-database connections");
    d.Value("--coredb-secret-key-file", v.CoredbSecretKeyFile,
            "file holding the 64-byte key (128 hexadecimal characters) that encrypts the push "
            "endpoints' secrets in the core database");
  }
  {
    Declarer d(app, "Provider Manager options");
    d.Value("--provider-refresh-period", v.ProviderRefreshPeriod,
            "period of the provider refresh, in seconds (default 660)");
    d.Value("--counter-refresh-period", v.CounterRefreshPeriod,
            "period of the counter refresh, in seconds (default 780)");
    d.Value("--provider-external-op-tout", v.ProviderExternalOpTout,
            "time-out of an external operation, in seconds (default 180)");
    // Each value is id:address, split at the first colon so an IPv6 address keeps its own.
    d.Each(
        "-i,--fixed-inventory",
        [&v](const std::string& text) {
          std::size_t colon = text.find(':');
          if (colon == std::string::npos) {
            throw CLI::ConversionError("--fixed-inventory",
                                       fmt::format("expected id:address, got '{}'", text));
          }
          v.FixedInventory[text.substr(0, colon)] = text.substr(colon + 1);
        },
        "development inventory: a host as id:address instead of the management server's "
        "inventory; repeatable");
    d.Flag("--disable-pm", v.DisablePM, "do not start the provider manager and the pull pipeline");
  }
  {
    Declarer d(app, "AcqSpec Synthesizer options");
    d.Each(
        "-s,--acq-synth-opts",
        [&v](const std::string& text) {
          synthesis::SynthMapping mapping;
          if (base::Error err = mapping.UnmarshalFlag(text)) {
            throw CLI::ConversionError("--acq-synth-opts", err.Text());
          }
          v.AcqSynthOptions.push_back(mapping);
        },
        "one synthetic-spec mapping such as HOST.r10.c3.i30 (type, then r resources, "
        "c counters, s strategy, i interval, e expiration); repeatable");
  }
  {
    Declarer d(app, "TSDB config options");
    d.Value("--tsdb-retention", v.TsdbRetentionSecs, "overrides the retention, in seconds");
    d.Value("--tsdb-partrange", v.TsdbPartRangeSecs, "overrides the partition range, in seconds");
    d.Value("--tsdb-size-max-bytes", v.TsdbSizeMaxBytes, "overrides the maximum size, in bytes");
    d.Value("--tsdb-size-watermark", v.TsdbSizeWatermark, "overrides the size watermark, in bytes");
    d.Flag("--recompute-ptsdb-size", v.TsdbSizesRecompute,
           "recompute the size limits from the size of the store's partition");
  }
  {
    Declarer d(app, "Log options");
    d.Value("--log-stdout", v.StdOutputFile, "main log file; none: standard output");
    d.Value("--log-errout", v.ErrOutputFile, "error log file; none: standard error");
    d.Value("--log-level", v.LogLevel, "starting level; none: info")
        ->check(CLI::IsMember({"debug", "info", "warn", "error"}));
    d.Value("--log-max-size", v.LogMaxSize, "size in MB at which a log file rotates; none: 10");
    d.Value("--log-max-backup", v.LogMaxBackup, "rotated files kept; none: 10");
  }
  {
    Declarer d(app, "Introspection options");
    d.Value("--introspect-log-freq-sec", v.IntrospectLogFreqSec,
            "period of the telemetry log in seconds; below 1: 60");
    d.Value("--introspect-log-stdout", v.IntrospectLogOutputFile,
            "telemetry log file; none: the main log");
    d.Value("--introspect-log-max-size", v.IntrospectLogMaxSize,
            "rotation size of the telemetry log in MB; none: 10");
    d.Value("--introspect-log-max-backup", v.IntrospectLogMaxBackup,
            "rotated telemetry files kept; none: 10");
  }
  {
    Declarer d(app, "Provider Proxy Pool options");
    d.Value("--propool-policy", v.Policy,
            "the pool's admission policy; anything but two-lanes means free for all")
        ->check(CLI::IsMember({"two-lanes"}));
  }
  {
    Declarer d(app, "SLThelper options");
    d.Value("--dal-client-max-conns-per-host", v.DalClientMaxConnsPerHost,
            "most open connections to the management server");
    d.Value("--dal-client-idle-conn-timeout-secs", v.DalClientIdleConnTimeoutSecs,
            "longest idle time of a connection, in seconds");
    d.Value("--dal-client-max-idle-conns", v.DalClientMaxIdleConns,
            "most idle connections in the pool");
    d.Value("--dal-client-keep-alive-secs", v.DalClientKeepAliveSecs,
            "interval of keep-alive probes, in seconds");
  }
  {
    Declarer d(app, "Cache Sync options");
    d.Value("--sync-interval", v.SyncInterval, "accepted and stored; not used");
  }
  {
    Declarer d(app, "OAP Data Dispatcher options");
    d.Optional("--host-data-channel-size", v.HostDataChannelSize,
               "buffer of the QBX host data channel");
    d.Optional("--observability-data-channel-size", v.ObservabilityDataChannelSize,
               "buffer of the observability data channel");
    d.Optional("--naxt-data-channel-size", v.NaxtDataChannelSize,
               "buffer of the NAXT data channel");
    d.Optional("--gw-span-data-channel-size", v.GwSpanDataChannelSize,
               "buffer of the gateway span data channel");
    d.Optional("--host-wss-worker-count", v.HostWSSWorkerCount,
               "websocket workers for QBX host data");
    d.Optional("--observability-wss-worker-count", v.ObservabilityWSSWorkerCount,
               "websocket workers for observability data");
    d.Optional("--naxt-wss-worker-count", v.NaxtWSSWorkerCount, "websocket workers for NAXT data");
    d.Optional("--gw-span-wss-worker-count", v.GwSpanWSSWorkerCount,
               "websocket workers for gateway span data");
    d.OptionalFlag("--wss-disable-compression", v.WSSDisableCompression,
                   "switch off compression on the websocket connections");
    d.Value("--kxq-token-renewal-interval", v.KXQTokenRenewalInterval,
            "renewal interval of the platform token, in seconds");
    d.Value("--kxq-token-renewal-retry-interval", v.KXQTokenRenewalRetryInterval,
            "retry interval of a failed renewal, in seconds");
    d.Value("--worker-conn-retry-interval", v.WSSConnRetryInterval,
            "retry interval of a worker's connection, in seconds");
  }
  {
    Declarer d(app, "SLT Discovery Agent configuration options");
    d.Value("--sltda-client-max-conns-per-host", v.SLTDAClientMaxConnsPerHost,
            "most open connections to the discovery agent");
    d.Value("--sltda-client-max-idle-conns", v.SLTDAClientMaxIdleConns, "most idle connections");
    d.Value("--sltda-client-idle-conn-timeout-secs", v.SLTDAClientIdleConnTimeoutSecs,
            "longest idle time of a connection, in seconds");
    d.Value("--sltda-client-keep-alive-secs", v.SLTDAClientKeepAliveSecs,
            "interval of keep-alive probes, in seconds");
    d.Value("--sltda-api-retry-interval-secs", v.SLTDAAPIRetryIntervalSecs,
            "retry interval of the discovery agent's API calls, in seconds");
  }
  {
    Declarer d(app, "Stats Controller options");
    d.Value("--scntrlr-data-channel-size", v.SCDataChannelSize,
            "buffer of the stats controller's result channel (default 1000)");
  }
  {
    Declarer d(app, "Acquisition Specs Creator options");
    d.Value("--acq-specs-cud-interval-secs", v.AcqSpecCUDIntervalSecs,
            "interval at which the default-spec creator brings the specs in line with the "
            "inventory, in seconds");
  }
  {
    Declarer d(app, "NAXT Collector Config options");
    d.Value("--naxt-query-spec-file-path", v.NaxtQuerySpecFilePath,
            "the file with the query spec for collecting NAXT data");
    d.Value("--naxt-buffer-size", v.NaxtBufferSize,
            "buffer size of the stream the NAXT side creates for its outgoing data");
    d.Value("--collector-retry-interval-sec", v.CollectorRetryIntervalSec,
            "interval at which a failed collection is retried, in seconds");
    d.Value("--durv-discovery-interval-sec", v.DurvDiscoveryIntervalSec,
            "period of the DURV provider discovery, in seconds");
  }
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, const char* const* argv, const ServerOptionSets& servers,
                              MainOptions& options, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "Peldor Service\n\nThe Peldor service is the most awesome service ever running "
      "in Saltrim.",
      "peldor");
  app.option_defaults()->always_capture_default(false);
  if (servers.oaprest != nullptr) {
    DeclareRestServer(app, kTopLevelGroup, *servers.oaprest);
  } else {
    if (servers.jsonrpc != nullptr) DeclareJsonrpcServer(app, *servers.jsonrpc);
    if (servers.rest != nullptr)
      DeclareRestServer(app, "General Rest server Options", *servers.rest);
  }
  DeclareMain(app, options);
  // Words that are not options are accepted and ignored.
  app.add_option("words", options.Stray)->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream help;
    std::ostringstream error;
    int status = app.exit(e, help, error);
    std::fputs(help.str().c_str(), out);
    std::fputs(error.str().c_str(), err);
    return {status == 0 ? 0 : 1};
  }
  return {};
}

}  // namespace peldor
