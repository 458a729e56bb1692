/*
 * Reads and writes the provider rows through statements built from one shared table model. Column
 * order ties the pieces together: the model lists the columns, the statements select or insert
 * them in that order, and scanProvider and the argument lists follow it. The free functions take a
 * DbpqOrTx, so a lookup can run inside a transaction, while the StateDB methods pass their own
 * handle. Deletion reaches beyond the table, as it also clears counter data that the providers
 * leave behind.
 */
#include "dbs/sttdb_providers.h"

#include <fmt/format.h>

#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_ghosts.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// A read of one provider by the condition `where`.
base::Result<std::optional<Provider>> selectProvider(DbpqOrTx& dbtx, const std::string& sqlcmd,
                                                     const SqlArgs& args) {
  Provider p;
  base::Error err =
      dbtx.queryRow([&](const Scanner& row) { return scanProvider(row, p); }, sqlcmd, args);
  if (err) return {std::nullopt, err};
  return {std::move(p), {}};
}

// The update or deletion changed fewer rows than asked: a missing row, not a failing database.
bool isRowCountMismatch(const base::Error& err) {
  return isDbpqErrorErr(err, kRowsAffectedUnexpectedText);
}

}  // namespace

// The targets follow the select list: the id, the five insert columns, then the three further
// ones. A column added to the model needs its target here at the same position.
base::Error scanProvider(const Scanner& row, Provider& p) {
  std::string rsrcType;
  base::Error err =
      row.Scan(&p.Id, &rsrcType, &p.RsrcId.IdValue, &p.RsrcId.Scheme, &p.SourceDirectory,
               &p.Metadata, &p.MetadataAt, &p.TrackingSn, &p.TrackingSnAt);
  // The type is scanned into a plain string first and wrapped afterwards, even when the scan
  // failed, so p is meaningful only without an error.
  p.RsrcId.RsrcType = pcommon::RsrcType(std::move(rsrcType));
  return err;
}

tableProviderModel::tableProviderModel()
    : TableModel({.name = "provider",
                  .alias = "p",
                  .colId = "id",
                  .cols2insert = "type_,id_value,scheme,source_directory,metadata",
                  .otherCols2get = "metadata_ts,tracking_sn,tracking_sn_ts",
                  .colsUnique = "type_,id_value,scheme"}) {}

// Built on the first call and never deleted, so the reference stays valid even while other statics
// are destroyed at exit.
const tableProviderModel& tableProvider() {
  static const tableProviderModel* const t = new tableProviderModel();
  return *t;
}

base::Result<std::optional<Provider>> getProvider(DbpqOrTx& dbtx, const pcommon::RsrcId* rsrcId) {
  if (rsrcId == nullptr || rsrcId->RsrcType.empty() || rsrcId->IdValue.empty()) {
    return {std::nullopt, dbpqErrBadInput()};
  }
  const tableProviderModel& t = tableProvider();
  static const std::string sqlcmd =
      t.Select().Cols(t.cols2getAliased()).Where("type_=$1 AND id_value=$2 AND scheme=$3").Any();
  return selectProvider(dbtx, sqlcmd, {rsrcId->RsrcType.str(), rsrcId->IdValue, rsrcId->Scheme});
}

base::Result<std::optional<Provider>> getProviderById(DbpqOrTx& dbtx, DbID id) {
  if (id == 0) return {std::nullopt, {}};
  const tableProviderModel& t = tableProvider();
  static const std::string sqlcmd = t.Select().Cols(t.cols2getAliased()).Where("id=$1").Any();
  return selectProvider(dbtx, sqlcmd, {id});
}

base::Result<bool> providerExists(DbpqOrTx& dbtx, DbID pid) {
  static const std::string sqlcmd = tableProvider().Select().Cols("id").Where("id=$1").One();
  scannerInt64 id;
  base::Error err = dbtx.queryRow([&](const Scanner& row) { return id.scan(row); }, sqlcmd, {pid});
  // No row is the answer "false" here, not an error; the other failures must stay errors, or a
  // broken connection would look like a missing provider.
  if (err && IsSqlNoRows(err)) return {false, {}};
  if (err) return {false, err};
  return {true, {}};
}

// The arguments stand in the order of the model's insert columns. The database fills the
// timestamps and the tracking number, and they are not read back into p. A failed insert, such as
// a second row with the same type, id value and scheme, sets p.Id to 0.
base::Error StateDB::InsertProvider(Provider& p) {
  static const std::string sqlcmd = tableProvider().Insert().Cols2insertValsExpr(1).Returning("id");
  scannerInt64 id;
  base::Error err = dbpq_->queryRow(
      [&](const Scanner& row) { return id.scan(row); }, sqlcmd,
      {p.RsrcId.RsrcType.str(), p.RsrcId.IdValue, p.RsrcId.Scheme, p.SourceDirectory, p.Metadata});
  p.Id = err ? 0 : id.val;
  return err;
}

base::Result<std::vector<Provider>> StateDB::GetProviders() {
  const tableProviderModel& t = tableProvider();
  static const std::string sqlcmd =
      t.Select().Cols(t.cols2getAliased()).OrderBy({"type_", "scheme", "id_value"}).Any();
  std::vector<Provider> providers;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        Provider p;
        base::Error e = scanProvider(row, p);
        providers.push_back(std::move(p));
        return e;
      },
      sqlcmd);
  if (err) return {{}, err};
  return {std::move(providers), {}};
}

base::Result<std::optional<Provider>> StateDB::GetProvider(const pcommon::RsrcId* rsrcId) {
  return getProvider(*dbpq_, rsrcId);
}

base::Result<std::optional<Provider>> StateDB::GetProviderById(DbID id) {
  return getProviderById(*dbpq_, id);
}

// The column name becomes part of the statement text, so callers pass the model's constants; the
// value travels as $2 and the id as $1. Exactly one row is expected, which turns an unknown id
// into the row-id-not-present error instead of a silent no-op.
base::Error StateDB::updateProviderCol(const std::string& col, DbID id, SqlArg value) {
  if (id == 0) return dbpqErrBadInput();
  auto [n, err] = update(*dbpq_, 1, tableProvider(), col + "=$2", "id=$1", {id, std::move(value)});
  if (err && isRowCountMismatch(err)) return dbpqErrRowIdNotPresent();
  return err;
}

base::Error StateDB::UpdateProviderTrackingSn(DbID id, int64_t trackingSn) {
  return updateProviderCol(tableProvider().colTrackingSn, id, trackingSn);
}

base::Error StateDB::UpdateProviderMetadata(DbID id, std::string_view metadata) {
  return updateProviderCol(tableProvider().colMetadata, id, metadata);
}

// Count and error can both be set: for one stored and one unknown id the stored row is deleted,
// the count is 1 and the error is row-id-not-present. That is why a count mismatch still goes on
// to the sweep, while other errors, bad input among them, return before it.
base::Result<int64_t> StateDB::DeleteProviders(std::span<const DbID> ids) {
  auto [count, err] = deleteByIds(*dbpq_, tableProvider(), ids);
  if (err) {
    if (!isRowCountMismatch(err)) return {count, err};
    err = dbpqErrRowIdNotPresent();
  }
  // The links of the deleted providers went with them (cascade); what they alone kept alive is
  // swept now. A failing sweep leaves ghosts for the next one, so it does not fail the deletion.
  (void)deletePxCrowsAndGhosts(*dbpq_, 0, {}, false, true, *tele_);
  return {count, err};
}

// The providers go first, and the counters are touched only if that succeeded. The count is that
// of the providers, even when the error comes from deleting the counters.
base::Result<int64_t> StateDB::DeleteAllProviders() {
  auto [count, err] = deleteAllRows(*dbpq_, tableProvider());
  if (err) {
    Logger().Error("Error while deleting all providers", plogger::NamedErr("err", err));
    return {count, err};
  }
  return {count, DeleteAllCounters().err};
}

}  // namespace peldor::dbs
