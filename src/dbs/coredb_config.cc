// The configuration row of CoreDB.
#include "base/errors/panic.h"
#include "base/json/decode.h"
#include "dbs/coredb.h"
#include "dbs/coredb_tables.h"
#include "dbs/records/json_or_panic.h"

namespace peldor::dbs {

base::Error CoreDB::UpdatePeldorConfig(const PeldorConfig& config) {
  static const std::string* const sqlcmd =
      new std::string(peldorConfigTable()
                          .Update()
                          .USet(USetPhrase({"config", "revision"}, 1))
                          .Where("id=1")
                          .Returning("id"));
  const std::string text = marshalOrPanic(config, "peldorConfig.Config");
  DbID id = 0;
  return dbpq_->queryRow([&](const Scanner& row) { return row.Scan(&id); }, *sqlcmd,
                         {text, config.Rev});
}

base::Result<PeldorConfig> CoreDB::GetPeldorConfig() {
  static const std::string* const sqlcmd =
      new std::string(peldorConfigTable().Select().Cols("*").One());
  PeldorConfigRow configRow;
  std::string config;
  base::Error err = dbpq_->queryRow(
      [&](const Scanner& row) { return row.Scan(&configRow.Id, &config, &configRow.Rev); },
      *sqlcmd);
  if (err) return {{}, err};
  // Only the store writes this column, so text that does not decode is a state that must not
  // happen; the panic carries the decoding error.
  if (base::Error e = base::json::Unmarshal(config, configRow.Config)) throw base::Panic(e);
  return {std::move(configRow.Config), {}};
}

}  // namespace peldor::dbs
