// The provider query summaries of the state store (table provider_query_summary, alias
// prvdrqsmry): one row per query the query controller created in a provider, so that a restarted
// service finds its queries again. The interval is kept in milliseconds in the table and in whole
// seconds in the record; the hash is stored and read back as the bytes given. The operations are
// methods of StateDB (sttdb.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_value.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/prvdr_qry_smry.h"

namespace peldor::dbs {

// Reads the six columns; interval_millis becomes whole seconds (integer division by 1000).
base::Error scanPrvdrQrySmry(const Scanner& row, PrvdrQrySmry& s);

class tblPrvdrQrySmryModel : public TableModel {
 public:
  tblPrvdrQrySmryModel();
  // "provider_id=$1" for a provider id other than 0, "query_id=$n" for a non-empty query id,
  // joined by " AND ", with their arguments in the same order; empty without conditions.
  std::string whereClause(DbID providerId, std::string_view queryId, SqlArgs& args) const;
};
const tblPrvdrQrySmryModel& tblPrvdrQrySmry();

}  // namespace peldor::dbs
