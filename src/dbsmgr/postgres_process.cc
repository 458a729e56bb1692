/*
 * Converts the byte counts of the file system at a path into the signed pair used for sizing, and
 * hands out the record that answers such questions.
 */
#include "dbsmgr/postgres_process.h"

#include "util/partition_bytes.h"

namespace peldor::dbsmgr {

dbSizesBytes pPostgresProcess::GetDbSizesBytes(const std::string& path) {
  const util::PartitionBytes b = util::GetPartitionTotalAndUsedBytes(path);
  return {static_cast<int64_t>(b.total), static_cast<int64_t>(b.used)};
}

std::shared_ptr<PeldorPostgresProcess> SetupPostgres(bool, int, const std::string&,
                                                     const std::string&, const std::string&) {
  return std::make_shared<pPostgresProcess>();
}

}  // namespace peldor::dbsmgr
