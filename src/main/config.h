// The service-wide configuration record: the configuration file's values, overridden by the
// command line. Built once by runtimeConfiguration and read-only afterwards. It holds the
// management-server password, so it is never logged as a whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "synthesis/synth_mapping.h"

namespace peldor {

struct peldorConfig {
  std::string SltHost;
  int SltPort = 0;
  std::string SltUser;
  std::string SltPassword;
  std::string PostgresCoredb;
  std::string PostgresSttdb;
  bool PostgresContainerCreate = false;
  int PostgresContainerPort = 0;
  std::string PostgresSQLSource;
  std::map<std::string, std::string> FixedInventory;
  int ProviderRefreshPeriod = 0;
  int CounterRefreshPeriod = 0;
  int ProviderExternalOpTout = 0;
  bool DisablePM = false;
  bool EnablePM = false;
  std::string ActionOnPanic;
  std::string StdOutputFile;
  std::string ErrOutputFile;
  std::string LogLevel;
  int LogMaxSize = 0;
  int LogMaxBackup = 0;
  int IntrospectLogFreqSec = 0;
  std::string IntrospectLogOutputFile;
  int IntrospectLogMaxSize = 0;
  int IntrospectLogMaxBackup = 0;
  std::string Policy;
  std::vector<synthesis::SynthMapping> AcqSynthOptions;
  bool BypassAuth = false;
  bool StartRestServer = false;
  bool EnableMockGetKXQToken = false;
  int64_t TsdbSizeWatermark = 0;
  int TsdbRetentionSecs = 0;
  int TsdbPartRangeSecs = 0;
  int64_t TsdbSizeMaxBytes = 0;
  bool TsdbSizesRecompute = false;
  int PostgresCoredbMaxOpenConns = 0;
  int PostgresCoredbMaxConnLifetimeSecs = 0;
  int PostgresCoredbMaxIdleConns = 0;
  int PostgresSttdbMaxOpenConns = 0;
  int PostgresSttdbMaxConnLifetimeSecs = 0;
  int PostgresSttdbMaxIdleConns = 0;
  int PostgresTsdbMaxOpenConns = 0;
  int PostgresTsdbMaxConnLifetimeSecs = 0;
  int PostgresTsdbMaxIdleConns = 0;
  int DalClientMaxConnsPerHost = 0;
  int DalClientIdleConnTimeoutSecs = 0;
  int DalClientMaxIdleConns = 0;
  int DalClientKeepAliveSecs = 0;
  std::string RuntimeEnvironment;
  int SyncInterval = 0;
  std::optional<int> HostDataChannelSize;
  std::optional<int> ObservabilityDataChannelSize;
  std::optional<int> NaxtDataChannelSize;
  std::optional<int> GwSpanDataChannelSize;
  std::optional<int> HostWSSWorkerCount;
  std::optional<int> ObservabilityWSSWorkerCount;
  std::optional<int> NaxtWSSWorkerCount;
  std::optional<int> GwSpanWSSWorkerCount;
  std::optional<bool> WSSDisableCompression;
  int KXQTokenRenewalInterval = 0;
  int KXQTokenRenewalRetryInterval = 0;
  int WSSConnRetryInterval = 0;
  int SLTDAClientMaxConnsPerHost = 0;
  int SLTDAClientMaxIdleConns = 0;
  int SLTDAClientIdleConnTimeoutSecs = 0;
  int SLTDAClientKeepAliveSecs = 0;
  int SLTDAAPIRetryIntervalSecs = 0;
  int SCDataChannelSize = 0;
  int AcqSpecCUDIntervalSecs = 0;
  std::string NaxtQuerySpecFilePath;
  int64_t NaxtBufferSize = 0;
  int64_t CollectorRetryIntervalSec = 0;
  int DurvDiscoveryIntervalSec = 0;
  // The key file of the endpoint secrets' cipher; see the option "coredb-secret-key-file".
  std::string CoredbSecretKeyFile;
};

// The appliance port file: {"internal-ports":{"rules":[{"name":...,"port":...}, ...]}}.
struct dwixPortRule {
  std::string Name;
  int Port = 0;
};
struct dwixPortInternal {
  std::vector<dwixPortRule> Rules;
};
struct dwixPort {
  dwixPortInternal InternalPorts;
};

}  // namespace peldor
