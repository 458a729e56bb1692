// Resource-id schemas of the cache's state database. Each distinct definition (key, type, query
// options, parent) is one rsrc_id_def row; each distinct schema one rsrc_id_schema row holding
// the ascending decimal ids of its definitions joined by "," (for 105, 101 and 102: "101,102,105"),
// so the same definitions listed in another order are the same schema.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "cache/sqlite_row.h"
#include "cache/statements.h"
#include "dbs/records/column_types.h"
#include "statsprovider/catalogue.h"

namespace peldor::cache {

// The definition columns in their order: "key_", "type_", "query_ops", "parent".
const std::vector<std::string>& rsrcIDDefCols();

// Key, type, query options and parent of each definition, in order.
Args genArgs(const std::vector<statsprovider::ResourceIDDef>& riddefs);

// The id list of a schema: the ids sorted ascending, in decimal, joined by ",".
std::string rsrcIdDefsText(std::vector<int64_t> ids);

// The definition rows' ids in the order of riddefs, each inserted or found.
base::Result<std::vector<int64_t>> upsertResourceDefs(
    CacheTx& tx, const std::vector<statsprovider::ResourceIDDef>& riddefs);
// The schema row of the id list, inserted or found.
base::Result<dbs::DbID> upsertRsrcDefIDs(CacheTx& tx, const std::string& rsrcDefIDs);
// Stores the definitions and their schema; an empty list is bad input.
base::Result<dbs::DbID> upsertRids(CacheTx& tx,
                                   const std::vector<statsprovider::ResourceIDDef>& riddefs);

// The id of the stored schema made of exactly these definitions: 0 and no error unless every
// definition is stored and a schema lists exactly them. An empty list is bad input.
base::Result<dbs::DbID> getRidsId(DbOrDbTx db,
                                  const std::vector<statsprovider::ResourceIDDef>& riddefs);

// Deletes the definitions that no schema's id list names (every one when there is no schema).
extern const std::string kDeleteUnlistedRsrcIdDefs;

// The recursive split of a schema's id list into one id per row, with its seed's source:
// "FROM rsrc_id_schema" followed by `where` (for example " WHERE id=?").
std::string splitRsrcIdDefs(const std::string& where);

}  // namespace peldor::cache
