/*
 * Translates the merged peldorConfig into the separate settings structures that the loggers,
 * stores, clients and controllers take. The functions only read the record and share no state, so
 * they can be called in any order once merging is done. Values pass through unchecked, zeros
 * included; the exceptions are the pool policy, which is reduced to two names, the periods wrapped
 * as chrono durations, and the synthesizer's fixed settings. Designated initializers must follow
 * the member order of the target structure, so reordering a target's members means reordering them
 * here too.
 */
#include "main/component_configs.h"

#include <chrono>

namespace peldor {

LogSettings logSettingsOf(const peldorConfig& c) {
  // The introspection options become the Tele fields, so the telemetry log rotates by its own
  // limits and not by those of the main log.
  return {.OutFile = c.StdOutputFile,
          .TeleFile = c.IntrospectLogOutputFile,
          .ErrFile = c.ErrOutputFile,
          .Level = c.LogLevel,
          .MaxSize = c.LogMaxSize,
          .MaxBackup = c.LogMaxBackup,
          .TeleMaxSize = c.IntrospectLogMaxSize,
          .TeleMaxBackup = c.IntrospectLogMaxBackup};
}

sltservices::SltSa sltSaOf(const peldorConfig& c) {
  // The result carries the password, so it must be kept out of the logs just like the record
  // itself.
  return {.Host = c.SltHost, .Port = c.SltPort, .UserName = c.SltUser, .Password = c.SltPassword};
}

std::string poolPolicyOf(const peldorConfig& c) {
  // The match is exact and case-sensitive: "two-lanes" is kept, while "Two-Lanes", a misspelling
  // or an empty option all give "free-for-all".
  return c.Policy == "two-lanes" ? "two-lanes" : "free-for-all";
}

// insideAppliance is a parameter because the record has no such field; the caller has to determine
// it.
dbs::Config storesConfigOf(const peldorConfig& c, bool insideAppliance) {
  // Retention and partition range sit at the outer level, while the size limits and the three
  // connection pools go into the nested DbConfig.
  return {.PostgresContainerCreate = c.PostgresContainerCreate,
          .PostgresContainerPort = c.PostgresContainerPort,
          .PostgresSQLSource = c.PostgresSQLSource,
          .PostgresCoredb = c.PostgresCoredb,
          .PostgresSttdb = c.PostgresSttdb,
          .TsdbRetentionSecs = c.TsdbRetentionSecs,
          .TsdbPartRangeSecs = c.TsdbPartRangeSecs,
          .InsideAppliance = insideAppliance,
          .DbConfig = {.PostgresCoredbMaxOpenConns = c.PostgresCoredbMaxOpenConns,
                       .PostgresCoredbMaxConnLifetimeSecs = c.PostgresCoredbMaxConnLifetimeSecs,
                       .PostgresCoredbMaxIdleConns = c.PostgresCoredbMaxIdleConns,
                       .PostgresSttdbMaxOpenConns = c.PostgresSttdbMaxOpenConns,
                       .PostgresSttdbMaxConnLifetimeSecs = c.PostgresSttdbMaxConnLifetimeSecs,
                       .PostgresSttdbMaxIdleConns = c.PostgresSttdbMaxIdleConns,
                       .TsdbSizesRecompute = c.TsdbSizesRecompute,
                       .TsdbSizeMaxBytes = c.TsdbSizeMaxBytes,
                       .TsdbSizeWatermark = c.TsdbSizeWatermark,
                       .PostgresTsdbMaxOpenConns = c.PostgresTsdbMaxOpenConns,
                       .PostgresTsdbMaxConnLifetimeSecs = c.PostgresTsdbMaxConnLifetimeSecs,
                       .PostgresTsdbMaxIdleConns = c.PostgresTsdbMaxIdleConns},
          .CoredbSecretKeyFile = c.CoredbSecretKeyFile};
}

slthelper::Config inventoryConfigOf(const peldorConfig& c) {
  // The two clients have separate limits, so tuning the DalClient options leaves the discovery
  // agent's connections as they were.
  return {.DalClientCfg = {.MaxConnsPerHost = c.DalClientMaxConnsPerHost,
                           .IdleConnTimeoutSecs = c.DalClientIdleConnTimeoutSecs,
                           .MaxIdleConns = c.DalClientMaxIdleConns,
                           .KeepAliveSecs = c.DalClientKeepAliveSecs},
          .SLTDAClientCfg = {.MaxConnsPerHost = c.SLTDAClientMaxConnsPerHost,
                             .IdleConnTimeoutSecs = c.SLTDAClientIdleConnTimeoutSecs,
                             .MaxIdleConns = c.SLTDAClientMaxIdleConns,
                             .KeepAliveSecs = c.SLTDAClientKeepAliveSecs},
          .SLTDAAPIRetryIntervalSecs = c.SLTDAAPIRetryIntervalSecs};
}

oapdatadispatcher::Config dispatcherConfigOf(const peldorConfig& c) {
  // The sizes, worker counts and compression switch are optionals and stay unset when not given;
  // the three intervals are plain numbers, where not given arrives as 0.
  return {.HostDataChannelSize = c.HostDataChannelSize,
          .ObservabilityDataChannelSize = c.ObservabilityDataChannelSize,
          .NaxtDataChannelSize = c.NaxtDataChannelSize,
          .GwSpanDataChannelSize = c.GwSpanDataChannelSize,
          .HostWSSWorkerCount = c.HostWSSWorkerCount,
          .ObservabilityWSSWorkerCount = c.ObservabilityWSSWorkerCount,
          .NaxtWSSWorkerCount = c.NaxtWSSWorkerCount,
          .GwSpanWSSWorkerCount = c.GwSpanWSSWorkerCount,
          .WSSDisableCompression = c.WSSDisableCompression,
          .KXQTokenRenewalInterval = c.KXQTokenRenewalInterval,
          .KXQTokenRenewalRetryInterval = c.KXQTokenRenewalRetryInterval,
          .WSSConnRetryInterval = c.WSSConnRetryInterval};
}

// Whole seconds become durations; zero selects the component's own default.
ppm::Configuration providerManagerConfigOf(const peldorConfig& c) {
  // The options are bare integers, so the unit is fixed here: 660 becomes 660 seconds, which is 11
  // minutes.
  return {.ProviderPeriod = std::chrono::seconds(c.ProviderRefreshPeriod),
          .CounterPeriod = std::chrono::seconds(c.CounterRefreshPeriod),
          .ExternalOpTimeout = std::chrono::seconds(c.ProviderExternalOpTout)};
}

qcontroller::Configuration queryControllerConfigOf(const peldorConfig& c) {
  // This is the same option that providerManagerConfigOf reads, so changing it moves the time-out
  // of both components.
  return {.ExternalOpTimeout = std::chrono::seconds(c.ProviderExternalOpTout)};
}

stats_controller::Config statsControllerConfigOf(const peldorConfig& c) {
  return {.CapSpDataChanMain = c.SCDataChannelSize};
}

synthesis::AcqSpecSynthConfig synthConfigOf(const peldorConfig& c) {
  // The trickle time is fixed at 2 and the retry count comes from the synthesis constant; no
  // option changes either.
  return {.TrickleTimeSec = 2,
          .ProviderManagerRetries = synthesis::DefaultProviderManagerRetries,
          .AcqSynthOptions = c.AcqSynthOptions};
}

acqspecscreator::Config specCreatorConfigOf(const peldorConfig& c) {
  return {.IntervalInSeconds = c.AcqSpecCUDIntervalSecs};
}

collectionmgr::Config collectionConfigOf(const peldorConfig& c) {
  // DurvDiscoveryInterval has no unit in its name, but receives the option's number of seconds
  // unconverted.
  return {.NaxtBufferSize = c.NaxtBufferSize,
          .NaxtQuerySpecFilePath = c.NaxtQuerySpecFilePath,
          .RetryIntervalSec = c.CollectorRetryIntervalSec,
          .DurvDiscoveryInterval = c.DurvDiscoveryIntervalSec};
}

}  // namespace peldor
