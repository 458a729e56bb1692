/*
 * Holds the built-in store configuration, built on first use and never destroyed.
 */
#include "dbs/records/tsdb_config.h"

namespace peldor::dbs {

int64_t getSillyDbSizeBytes() { return 42; }

const TsdbConfig& TsdbConfigDefault() {
  static const TsdbConfig* const cfg = new TsdbConfig();
  return *cfg;
}

}  // namespace peldor::dbs
