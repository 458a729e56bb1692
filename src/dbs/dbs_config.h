// What store start-up is given: the connection strings and pool limits of the core, state and
// time-series databases, the time-series store's sizing and retention overrides, and whether
// the process runs inside the appliance. Zero values select the stores' own defaults.
#pragma once

#include <cstdint>
#include <string>

#include "util/recoverable/recoverable.h"

namespace peldor::dbs {

struct DbConfig {
  int PostgresCoredbMaxOpenConns = 0;
  int PostgresCoredbMaxConnLifetimeSecs = 0;
  int PostgresCoredbMaxIdleConns = 0;
  int PostgresSttdbMaxOpenConns = 0;
  int PostgresSttdbMaxConnLifetimeSecs = 0;
  int PostgresSttdbMaxIdleConns = 0;
  bool TsdbSizesRecompute = false;
  int64_t TsdbSizeMaxBytes = 0;
  int64_t TsdbSizeWatermark = 0;
  int PostgresTsdbMaxOpenConns = 0;
  int PostgresTsdbMaxConnLifetimeSecs = 0;
  int PostgresTsdbMaxIdleConns = 0;
};

struct Config {
  util::recoverable::ActionOnPanic ActionOnPanic{};
  bool PostgresContainerCreate = false;
  int PostgresContainerPort = 0;
  std::string PostgresSQLSource{};
  std::string PostgresCoredb{};
  std::string PostgresSttdb{};
  int TsdbRetentionSecs = 0;
  int TsdbPartRangeSecs = 0;
  bool InsideAppliance = false;
  dbs::DbConfig DbConfig{};
  // The file holding the key of the push endpoints' secrets.
  std::string CoredbSecretKeyFile{};
};

}  // namespace peldor::dbs
