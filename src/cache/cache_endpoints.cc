/*
 * Stores endpoint configurations per user in the endpoints table. The config is encoded before a
 * write and decoded on reading, and updates and deletes by id also match on the user id, so they
 * leave another user's rows alone. An insert that repeats a stored config for the same user
 * returns that row's id with the conflict error.
 */
#include <utility>

#include "cache/cache.h"
#include "cache/core_json.h"
#include "cache/logger.h"
#include "cache/sql_text.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

const std::string kInsertEndpointWithId =
    "INSERT INTO endpoints (config_spec, userid, id) VALUES (?,?,?)";
const std::string kInsertEndpointWithoutId =
    "INSERT INTO endpoints (config_spec, userid) VALUES (?,?)";
const std::string kSelectEndpointConflict =
    "SELECT id FROM endpoints WHERE config_spec = ? AND userid = ?";

}  // namespace

base::Result<DbID> Cache::InsertEndpointSpec(std::string_view userID,
                                             dbs::EndpointSpec& endpointSpec) {
  auto [config, encErr] = encodeEndpointConfig(endpointSpec.Config);
  if (encErr) return {0, encErr};
  // Config and user come first because the conflict lookup reuses these two arguments; an id,
  // where kept, goes last to match the statement. config has been moved from after this, so the
  // lookup has to take its value from args.
  Args args{Blob{std::move(config)}, std::string(userID)};
  if (keepCallerIds_) args.emplace_back(endpointSpec.Id);
  DbID id = 0;
  base::Error err = xactFunc(*coreDB_, [&](CacheTx& tx) -> base::Error {
    auto [newId, insErr] =
        insertRow(tx, keepCallerIds_ ? kInsertEndpointWithId : kInsertEndpointWithoutId, args);
    if (isUniqueConflict(insErr)) {
      Loggers().Logger().Warn(
          "Conflicting EndpointSpec ID returned. No new EndpointSpec was inserted");
      scannerInt64 existing;
      base::Error lookErr = queryRow(
          tx, [&](const Scanner& row) { return existing.scan(row); }, kSelectEndpointConflict,
          Args(args.begin(), args.begin() + 2));
      id = lookErr ? 0 : existing.val;
      return lookErr ? lookErr : insErr;
    }
    if (insErr) return insErr;
    id = newId;
    return {};
  });
  // On a conflict the caller's Id stays as it was, and the existing id is found only in the
  // result.
  if (!err) endpointSpec.Id = id;
  return {id, err};
}

base::Error Cache::UpdateEndpointSpec(std::string_view userID,
                                      const dbs::EndpointSpec& endpointSpec) {
  auto [config, encErr] = encodeEndpointConfig(endpointSpec.Config);
  if (encErr) return encErr;
  base::Error err =
      exec(*coreDB_, 1, "UPDATE endpoints SET config_spec = ?  WHERE id = ? AND userid = ?",
           {Blob{std::move(config)}, endpointSpec.Id, std::string(userID)})
          .err;
  // A wrong owner and an unknown id both match no row, so both end in this error.
  if (isSqliteErrorErr(err, errRowsAffectedUnexpected().Text())) return sqliteErrRowIDNotPresent();
  return err;
}

base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> Cache::GetEndpointSpecs() {
  std::map<std::string, std::vector<dbs::EndpointSpec>> byUser;
  base::Error err = query(*coreDB_,
                          [&](const Scanner& row) -> base::Error {
                            dbs::EndpointSpec spec;
                            std::string config, userID;
                            if (base::Error e = row.Scan(&spec.Id, &config, &userID)) return e;
                            if (base::Error e = decodeEndpointConfig(config, spec.Config)) return e;
                            // The user's list is created on first use, so users without endpoints
                            // have no entry. The statement sets no order, so the order inside a
                            // list is not fixed.
                            byUser[userID].push_back(std::move(spec));
                            return {};
                          },
                          "SELECT id, config_spec, userid FROM endpoints", {});
  if (err) return {{}, err};
  return {std::move(byUser), {}};
}

// Expects distinct ids that all belong to userID: {101, 101} expects two rows but can delete only
// one, which is reported as an error. Rows that did match are deleted all the same.
base::Result<int64_t> Cache::DeleteEndpointSpecs(std::string_view userID,
                                                 std::span<const DbID> dbids) {
  if (dbids.empty()) return {0, sqliteErrBadInput()};
  // The user id is added first because its placeholder precedes those of the id list.
  Args args{std::string(userID)};
  for (DbID id : dbids) args.emplace_back(id);
  return exec(
      *coreDB_, static_cast<int64_t>(dbids.size()),
      "DELETE FROM endpoints WHERE userid = ? AND " + whereIN("id", static_cast<int>(dbids.size())),
      args);
}

base::Result<int64_t> Cache::DeleteAllEndpointSpecs() {
  return exec(*coreDB_, -1, "DELETE FROM endpoints", {});
}

}  // namespace peldor::cache
