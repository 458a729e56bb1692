// The service-wide configuration kept in row 1 of the core table peldor_config.
#pragma once

#include <cstdint>
#include <string>

#include "base/reflect/type_of.h"
#include "dbs/records/column_types.h"

namespace peldor::dbs {

struct PeldorConfig {
  // A revision text, written into the revision column on every update.
  std::string Rev{};
  // Kept and written back unchanged.
  int64_t DefaultRetentionSec = 0;
  // The time-series store's size limit in bytes.
  int64_t TsdbSizeMaxBytes = 0;
  // The size in bytes at which the oldest time-series data is dropped.
  int64_t TsdbSizeWatermark = 0;
  // Kept and written back unchanged.
  int64_t MaxAllowedTTLforCollectAny = 0;

  friend bool operator==(const PeldorConfig&, const PeldorConfig&) = default;
};
PELDOR_RECORD(PeldorConfig, "dbs", PELDOR_FIELD(Rev, R"(json:"rev")"),
              PELDOR_FIELD(DefaultRetentionSec, R"(json:"defaultRetentionSec")"),
              PELDOR_FIELD(TsdbSizeMaxBytes, R"(json:"tsdbSizeMaxBytes")"),
              PELDOR_FIELD(TsdbSizeWatermark, R"(json:"tsdbSizeWatermark")"),
              PELDOR_FIELD(MaxAllowedTTLforCollectAny, R"(json:"maxAllowedTTLforCollectAny")"))

// The configuration row as read: its id, the decoded config column and the revision column.
struct PeldorConfigRow {
  DbID Id = 0;
  PeldorConfig Config{};
  std::string Rev{};
};
PELDOR_RECORD(PeldorConfigRow, "dbs", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Config, R"(json:"peldor_config")"), PELDOR_FIELD(Rev, R"(json:"rev")"))

}  // namespace peldor::dbs
