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
#include "base/reflect/type_of.h"
#include "dbs/common.h"
#include "dbs/dbpq.h"
#include "dbs/dbpq_value.h"
#include "dbs/sql_builder.h"

namespace peldor::dbs {

struct PrvdrQrySmry {
  DbID Id = 0;
  DbID ProviderId = 0;
  std::string QueryId;
  int64_t IntervalSecs = 0;
  Bytes Hash;  // the CRC-32 of the query's canonical text, least significant byte first
  std::vector<int64_t> AcqSpecIds;

  // Reads the six columns; interval_millis becomes whole seconds (integer division by 1000).
  base::Error scan(const Scanner& row);

  friend bool operator==(const PrvdrQrySmry&, const PrvdrQrySmry&) = default;
};
PELDOR_RECORD(PrvdrQrySmry, "dbs", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(ProviderId, R"(json:"pid")"), PELDOR_FIELD(QueryId, R"(json:"qid")"),
              PELDOR_FIELD(IntervalSecs, R"(json:"interval")"),
              PELDOR_FIELD(Hash, R"(json:"hash")"),
              PELDOR_FIELD(AcqSpecIds, R"(json:"acqspec-ids")"))

class tblPrvdrQrySmryModel : public TableModel {
 public:
  tblPrvdrQrySmryModel();
  // "provider_id=$1" for a provider id other than 0, "query_id=$n" for a non-empty query id,
  // joined by " AND ", with their arguments in the same order; empty without conditions.
  std::string whereClause(DbID providerId, std::string_view queryId, SqlArgs& args) const;
};
const tblPrvdrQrySmryModel& tblPrvdrQrySmry();

}  // namespace peldor::dbs
