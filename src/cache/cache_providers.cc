/*
 * Stores, reads and deletes provider rows in the state database. Writers check their input first,
 * so bad metadata, a zero id or an empty id list is refused before any SQL runs. Readers share one
 * SELECT head and one row scanner, which must agree on the column order. Updates and deletes by id
 * tell exec how many rows to expect and turn a wrong count into a row-id-not-present error.
 * Deletes go on to clear the counter data that no provider holds any more.
 */
#include <tuple>
#include <utility>

#include "base/json/parse.h"
#include "cache/cache.h"
#include "cache/counters.h"
#include "cache/logger.h"
#include "cache/sql_text.h"
#include "cache/sqlite_error.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

// The columns stand in the order in which scanProvider reads them, so change both together. The
// trailing space lets callers append "FROM ..." directly.
const std::string kSelectProvider =
    "SELECT id, type_, id_value, scheme, source_directory, metadata, metadata_ts, tracking_sn, "
    "tracking_sn_ts ";

// Metadata is one JSON object or the JSON null; it comes from providers, so its parse is bounded.
bool isObjectOrNull(std::string_view metadata) {
  // An array, a string or a number parses but is still refused. The size bound 16 << 20 is
  // 16,777,216.
  base::json::ParseOptions opts;
  opts.max_depth = 1000;
  opts.max_size = 16 << 20;
  auto [v, err] = base::json::Parse(metadata, opts);
  return !err && (v.IsObject() || v.IsNull());
}

// Fills p even when Scan fails, so callers must look at the error before they use p.
base::Error scanProvider(const Scanner& row, dbs::Provider& p) {
  std::string type, sourceDirectory, metadata;
  base::Error err = row.Scan(&p.Id, &type, &p.RsrcId.IdValue, &p.RsrcId.Scheme, &sourceDirectory,
                             &metadata, &p.MetadataAt, &p.TrackingSn, &p.TrackingSnAt);
  p.RsrcId.RsrcType = pcommon::RsrcType(std::move(type));
  p.SourceDirectory = std::move(sourceDirectory);
  p.Metadata = std::move(metadata);
  return err;
}

}  // namespace

// Writes the new row's id back into the argument; a failed insert sets it to 0. Refused metadata
// returns earlier and leaves Id as it was.
base::Error Cache::InsertProvider(dbs::Provider& provider) {
  if (!isObjectOrNull(provider.Metadata)) return sqliteErrBadInput();
  auto [id, err] = insertRow(*stateDB_,
                             "INSERT INTO provider (type_, id_value, scheme, source_directory, "
                             "metadata) VALUES (?, ?, ?, ?, ?)",
                             {provider.RsrcId.RsrcType.value, provider.RsrcId.IdValue,
                              provider.RsrcId.Scheme, provider.SourceDirectory, provider.Metadata});
  provider.Id = err ? 0 : id;
  return err;
}

base::Result<std::vector<dbs::Provider>> Cache::GetProviders() {
  std::vector<dbs::Provider> providers;
  base::Error err = query(*stateDB_,
                          [&](const Scanner& row) {
                            dbs::Provider p;
                            base::Error e = scanProvider(row, p);
                            // The row is added before its error is looked at; a failure discards
                            // the whole list below, so no partial result gets out.
                            providers.push_back(std::move(p));
                            return e;
                          },
                          kSelectProvider + "FROM provider ORDER BY type_, scheme, id_value", {});
  if (err) return {{}, err};
  return {std::move(providers), {}};
}

base::Result<std::optional<dbs::Provider>> Cache::GetProvider(const pcommon::RsrcId* rsrcId) {
  // The scheme may be empty: it takes part in the match as it stands.
  if (rsrcId == nullptr || rsrcId->RsrcType.empty() || rsrcId->IdValue.empty()) {
    return {std::nullopt, sqliteErrBadInput()};
  }
  const std::string sqlcmd =
      kSelectProvider + "FROM provider WHERE (type_ = ? AND id_value = ? AND scheme = ?)";
  dbs::Provider p;
  base::Error err = queryRow(*stateDB_, [&](const Scanner& row) { return scanProvider(row, p); },
                             sqlcmd, {rsrcId->RsrcType.value, rsrcId->IdValue, rsrcId->Scheme});
  if (err) {
    Loggers().Logger().Error("cache.GetProvider() error", plogger::String("sqlcmd", sqlcmd),
                             plogger::Err(err));
    return {std::nullopt, err};
  }
  return {std::move(p), {}};
}

base::Result<std::optional<dbs::Provider>> Cache::GetProviderById(DbID pid) {
  // Id 0 yields an empty result without an error, whereas the updates below refuse it as bad
  // input.
  if (pid == 0) return {std::nullopt, {}};
  const std::string sqlcmd = kSelectProvider + "FROM provider WHERE id = ?";
  dbs::Provider p;
  base::Error err =
      queryRow(*stateDB_, [&](const Scanner& row) { return scanProvider(row, p); }, sqlcmd, {pid});
  if (err) {
    Loggers().Logger().Error("cache.GetProviderById() error", plogger::String("sqlcmd", sqlcmd),
                             plogger::Err(err));
    return {std::nullopt, err};
  }
  return {std::move(p), {}};
}

base::Error Cache::UpdateProviderTrackingSn(DbID pid, int64_t sn) {
  if (pid == 0) return sqliteErrBadInput();
  // The 1 is the row count exec must see. An unknown pid matches no row, and that mismatch is
  // reported as a missing row id. The statement sets just the number; the schema stamps
  // tracking_sn_ts.
  base::Error err =
      exec(*stateDB_, 1, "UPDATE provider SET tracking_sn = ? WHERE id = ?", {sn, pid}).err;
  if (isSqliteErrorErr(err, errRowsAffectedUnexpected().Text())) return sqliteErrRowIDNotPresent();
  return err;
}

base::Error Cache::UpdateProviderMetadata(DbID pid, std::string_view metadata) {
  if (!isObjectOrNull(metadata) || pid == 0) return sqliteErrBadInput();
  base::Error err = exec(*stateDB_, 1, "UPDATE provider SET metadata = ? WHERE id = ?",
                         {std::string(metadata), pid})
                        .err;
  if (isSqliteErrorErr(err, errRowsAffectedUnexpected().Text())) return sqliteErrRowIDNotPresent();
  return err;
}

base::Result<int64_t> Cache::DeleteProviders(std::span<const DbID> dbids) {
  if (dbids.empty()) return {0, sqliteErrBadInput()};
  Args args;
  for (DbID id : dbids) {
    // Refuses the whole call before anything is deleted, even if the other ids are valid.
    if (id == 0) return {0, sqliteErrBadInput()};
    args.emplace_back(id);
  }
  // One row is expected for each id passed, so repeats count: {5, 5} expects 2 rows but can delete
  // just one, which is then reported as a missing row id.
  auto [deleted, err] =
      exec(*stateDB_, static_cast<int64_t>(dbids.size()),
           "DELETE FROM provider WHERE " + whereIN("id", static_cast<int>(dbids.size())), args);
  const bool missedRows = isSqliteErrorErr(err, errRowsAffectedUnexpected().Text());
  // A wrong count is no reason to stop, because the rows that did match still leave counter data
  // to clean up.
  if (err && !missedRows) return {deleted, err};
  // The clean-up logs its own failure; the providers are gone either way.
  std::ignore = deletePxCrowsAndGhosts(*stateDB_, 0, {}, true);
  return {deleted, missedRows ? sqliteErrRowIDNotPresent() : base::Error()};
}

base::Result<int64_t> Cache::DeleteAllProviders() {
  auto [deleted, err] = exec(*stateDB_, -1, "DELETE FROM provider", {});
  if (err) {
    Loggers().Logger().Error("Error while deleting all providers", plogger::NamedErr("err", err));
    return {deleted, err};
  }
  // The count is that of the providers, also when clearing the counters fails; the number of
  // counters deleted is dropped.
  return {deleted, DeleteAllCounters().err};
}

}  // namespace peldor::cache
