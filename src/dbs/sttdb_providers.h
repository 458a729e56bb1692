// The provider rows of the state store (table provider, alias p): one row per stats provider
// with the tracking serial number and the metadata the provider manager last recorded. The
// operations are methods of StateDB (sttdb.h); the reads here also serve inside a transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/provider.h"
#include "pcommon/rsrc_id.h"

namespace peldor::dbs {

// Reads the nine columns of tableProvider's cols2getAliased.
base::Error scanProvider(const Scanner& row, Provider& p);

class tableProviderModel : public TableModel {
 public:
  tableProviderModel();
  // The columns of the single-column updates.
  const std::string colTrackingSn = "tracking_sn";
  const std::string colMetadata = "metadata";
};
const tableProviderModel& tableProvider();

// The provider with this resource id. An absent id, an empty type or an empty id value is the
// bad-input error before any statement; an empty scheme matches only an empty scheme; no row is
// the no-rows error (IsSqlNoRows).
base::Result<std::optional<Provider>> getProvider(DbpqOrTx& dbtx, const pcommon::RsrcId* rsrcId);
// The provider with this row id; 0 gives no provider and no error; no row is the no-rows error.
base::Result<std::optional<Provider>> getProviderById(DbpqOrTx& dbtx, DbID id);
// Whether the provider row exists; a failed query is returned as the error.
base::Result<bool> providerExists(DbpqOrTx& dbtx, DbID pid);

}  // namespace peldor::dbs
