// Resource-id schemas of the state store. Each distinct definition (key, type, query options,
// parent) is stored once in rsrc_id_def; each distinct schema once in rsrc_id_schema, as the
// ascending array of its definitions' row ids, so two lists holding the same definitions in
// another order are one schema. Counters refer to a schema by its row id.
//
// The functions hold no state and lock nothing: concurrent stores of the same definitions are
// settled by the tables' unique keys. Safe from any task.
#pragma once

#include <string>
#include <vector>

#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"
#include "dbs/records/rsrc_id_def.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/catalogue.h"

namespace peldor::dbs {

// Reads the columns id, key_, type_, query_ops, parent.
base::Error scanRsrcIdDef(const Scanner& row, RsrcIdDef& def);

// The table models: rsrc_id_def (rd) and rsrc_id_schema (rs).
class tableRsrcIdDefModel : public TableModel {
 public:
  tableRsrcIdDefModel();
  // The four unique columns, for where-clauses.
  const std::vector<std::string>& cols() const { return cols_; }
  // Four arguments per definition, in list order: key, type, query options, parent.
  SqlArgs genArgs(const std::vector<statsprovider::ResourceIDDef>& riddefs) const;

 private:
  std::vector<std::string> cols_;
};
const tableRsrcIdDefModel& tableRsrcIdDef();
const TableModel& tableRids();

// The statement of getRidsId for n definitions (placeholders 1..4n, then n as 4n+1).
std::string sqlGetRidsId(int n);

// The schema id of exactly these definitions. An empty list is the bad-input error before any
// statement; no such schema is the could-not-execute error wrapping the no-rows condition
// (IsSqlNoRows), which callers read as "not stored yet".
base::Result<DbID> getRidsId(DbpqOrTx& dbtx,
                             const std::vector<statsprovider::ResourceIDDef>& riddefs);

// Stores the definitions and their schema (each inserted or touched) and returns the schema id.
// An empty list is the bad-input error. A list that holds one definition twice fails (one
// statement cannot touch a row twice) and stores nothing. Meant to run in the counter upsert's
// transaction, which rolls back on failure.
base::Result<DbID> upsertRids(DbpqOrTx& dbtx,
                              const std::vector<statsprovider::ResourceIDDef>& riddefs);

}  // namespace peldor::dbs
