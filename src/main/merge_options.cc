#include "main/merge_options.h"

namespace peldor {
namespace {

template <class T>
void NonZero(const T& option, T& field) {
  if (option != T{}) field = option;
}

template <class T>
void Given(const std::optional<T>& option, std::optional<T>& field) {
  if (option.has_value()) field = option;
}

template <class C>
void NonEmpty(const C& option, C& field) {
  if (!option.empty()) field = option;
}

}  // namespace

void mergeOptions(const peldorConfig& o, peldorConfig& c) {
  for (auto [opt, field] : {
           std::pair{&o.SltHost, &c.SltHost},
           {&o.SltUser, &c.SltUser},
           {&o.SltPassword, &c.SltPassword},
           {&o.ActionOnPanic, &c.ActionOnPanic},
           {&o.RuntimeEnvironment, &c.RuntimeEnvironment},
           {&o.PostgresCoredb, &c.PostgresCoredb},
           {&o.PostgresSttdb, &c.PostgresSttdb},
           {&o.PostgresSQLSource, &c.PostgresSQLSource},
           {&o.StdOutputFile, &c.StdOutputFile},
           {&o.ErrOutputFile, &c.ErrOutputFile},
           {&o.LogLevel, &c.LogLevel},
           {&o.IntrospectLogOutputFile, &c.IntrospectLogOutputFile},
           {&o.Policy, &c.Policy},
           {&o.NaxtQuerySpecFilePath, &c.NaxtQuerySpecFilePath},
           {&o.CoredbSecretKeyFile, &c.CoredbSecretKeyFile},
       }) {
    NonZero(*opt, *field);
  }

  for (auto [opt, field] : {
           std::pair{&o.SltPort, &c.SltPort},
           {&o.DalClientMaxConnsPerHost, &c.DalClientMaxConnsPerHost},
           {&o.DalClientIdleConnTimeoutSecs, &c.DalClientIdleConnTimeoutSecs},
           {&o.DalClientMaxIdleConns, &c.DalClientMaxIdleConns},
           {&o.DalClientKeepAliveSecs, &c.DalClientKeepAliveSecs},
           {&o.PostgresContainerPort, &c.PostgresContainerPort},
           {&o.PostgresCoredbMaxOpenConns, &c.PostgresCoredbMaxOpenConns},
           {&o.PostgresCoredbMaxConnLifetimeSecs, &c.PostgresCoredbMaxConnLifetimeSecs},
           {&o.PostgresCoredbMaxIdleConns, &c.PostgresCoredbMaxIdleConns},
           {&o.PostgresSttdbMaxOpenConns, &c.PostgresSttdbMaxOpenConns},
           {&o.PostgresSttdbMaxConnLifetimeSecs, &c.PostgresSttdbMaxConnLifetimeSecs},
           {&o.PostgresSttdbMaxIdleConns, &c.PostgresSttdbMaxIdleConns},
           {&o.PostgresTsdbMaxOpenConns, &c.PostgresTsdbMaxOpenConns},
           {&o.PostgresTsdbMaxConnLifetimeSecs, &c.PostgresTsdbMaxConnLifetimeSecs},
           {&o.PostgresTsdbMaxIdleConns, &c.PostgresTsdbMaxIdleConns},
           {&o.ProviderRefreshPeriod, &c.ProviderRefreshPeriod},
           {&o.CounterRefreshPeriod, &c.CounterRefreshPeriod},
           {&o.ProviderExternalOpTout, &c.ProviderExternalOpTout},
           {&o.TsdbRetentionSecs, &c.TsdbRetentionSecs},
           {&o.TsdbPartRangeSecs, &c.TsdbPartRangeSecs},
           {&o.LogMaxSize, &c.LogMaxSize},
           {&o.LogMaxBackup, &c.LogMaxBackup},
           {&o.IntrospectLogFreqSec, &c.IntrospectLogFreqSec},
           {&o.IntrospectLogMaxSize, &c.IntrospectLogMaxSize},
           {&o.IntrospectLogMaxBackup, &c.IntrospectLogMaxBackup},
           {&o.SyncInterval, &c.SyncInterval},
           {&o.KXQTokenRenewalInterval, &c.KXQTokenRenewalInterval},
           {&o.KXQTokenRenewalRetryInterval, &c.KXQTokenRenewalRetryInterval},
           {&o.WSSConnRetryInterval, &c.WSSConnRetryInterval},
           {&o.SLTDAClientMaxConnsPerHost, &c.SLTDAClientMaxConnsPerHost},
           {&o.SLTDAClientMaxIdleConns, &c.SLTDAClientMaxIdleConns},
           {&o.SLTDAClientIdleConnTimeoutSecs, &c.SLTDAClientIdleConnTimeoutSecs},
           {&o.SLTDAClientKeepAliveSecs, &c.SLTDAClientKeepAliveSecs},
           {&o.SLTDAAPIRetryIntervalSecs, &c.SLTDAAPIRetryIntervalSecs},
           {&o.SCDataChannelSize, &c.SCDataChannelSize},
           {&o.AcqSpecCUDIntervalSecs, &c.AcqSpecCUDIntervalSecs},
           {&o.DurvDiscoveryIntervalSec, &c.DurvDiscoveryIntervalSec},
       }) {
    NonZero(*opt, *field);
  }
  for (auto [opt, field] : {
           std::pair{&o.TsdbSizeMaxBytes, &c.TsdbSizeMaxBytes},
           {&o.TsdbSizeWatermark, &c.TsdbSizeWatermark},
           {&o.NaxtBufferSize, &c.NaxtBufferSize},
           {&o.CollectorRetryIntervalSec, &c.CollectorRetryIntervalSec},
       }) {
    NonZero(*opt, *field);
  }

  for (auto [opt, field] : {
           std::pair{&o.HostDataChannelSize, &c.HostDataChannelSize},
           {&o.ObservabilityDataChannelSize, &c.ObservabilityDataChannelSize},
           {&o.NaxtDataChannelSize, &c.NaxtDataChannelSize},
           {&o.GwSpanDataChannelSize, &c.GwSpanDataChannelSize},
           {&o.HostWSSWorkerCount, &c.HostWSSWorkerCount},
           {&o.ObservabilityWSSWorkerCount, &c.ObservabilityWSSWorkerCount},
           {&o.NaxtWSSWorkerCount, &c.NaxtWSSWorkerCount},
           {&o.GwSpanWSSWorkerCount, &c.GwSpanWSSWorkerCount},
       }) {
    Given(*opt, *field);
  }
  Given(o.WSSDisableCompression, c.WSSDisableCompression);

  if (o.PostgresContainerCreate) c.PostgresContainerCreate = true;
  if (o.DisablePM) c.DisablePM = true;

  c.BypassAuth = o.BypassAuth;
  c.StartRestServer = o.StartRestServer;
  c.EnableMockGetKXQToken = o.EnableMockGetKXQToken;
  c.TsdbSizesRecompute = o.TsdbSizesRecompute;

  NonEmpty(o.FixedInventory, c.FixedInventory);
  NonEmpty(o.AcqSynthOptions, c.AcqSynthOptions);

  c.EnablePM = !c.DisablePM;
}

}  // namespace peldor
