// The push-endpoint operations of CoreDB. Each is one statement; the owner scopes updates and
// deletions, and ids below kMinEndpointId are refused before anything is sent.
#include <algorithm>
#include <map>
#include <vector>

#include "dbs/coredb.h"
#include "dbs/coredb_tables.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"

namespace peldor::dbs {

// A conflict is recognised by xmax, not by a marker: PostgreSQL leaves it 0 on a fresh row, and
// the conflict's update sets it. That update writes the owner only, so the stored configuration
// stays.
base::Result<DbID> CoreDB::InsertEndpointSpec(std::string_view owner, EndpointSpec& spec) {
  static const std::string* const sqlcmd = new std::string(
      endpointsTable()
          .Insert()
          .Cols2insertValsExpr(1)
          .OnConflict(endpointsTable().colsUnique())
          .USet(USetPhrase({"userid"}, 2))
          .Returning("id,case when xmax::text::int > 0 then 'updated' else 'inserted' end as "
                     "opstatus"));
  // Sealing comes first, so secrets without a key fail before anything is sent. Equal
  // configurations seal to equal text, which lets the unique columns detect a repeat.
  auto [config, cerr] = endpointConfigJSON(spec.Config, secretCipher_.get());
  if (cerr) return {0, cerr};
  idOpstatus returned;
  base::Error err = dbpq_->queryRow([&](const Scanner& row) { return returned.scan(row); }, *sqlcmd,
                                    {config, owner});
  if (err) return {0, err};
  if (returned.opstatus == "updated") {
    tele_.cntConflictEndpointSpecs.fetch_add(1);
    Logger().Warn("Conflicting Endpoint ID returned. No new endpoint was inserted.");
    return {returned.id, newDbpqError(kCodeInsertUniqueConflict, {}, *sqlcmd)};
  }
  spec.Id = returned.id;
  return {returned.id, {}};
}

base::Error CoreDB::UpdateEndpointSpec(std::string_view owner, const EndpointSpec& spec) {
  if (spec.Id < kMinEndpointId) return dbpqErrBadInput();
  auto [config, cerr] = endpointConfigJSON(spec.Config, secretCipher_.get());
  if (cerr) return cerr;
  // The owner is $3, after the id and the configuration. A row of another owner does not match and
  // is reported just like a missing one.
  auto [n, err] = update(*dbpq_, 1, endpointsTable(), USetPhrase({"config_spec"}, 2),
                         "id=$1 AND userid=$3", {spec.Id, config, owner});
  return rowCountAsRowIdNotPresent(err);
}

base::Result<int64_t> CoreDB::DeleteEndpointSpecs(std::string_view owner,
                                                  std::span<const DbID> ids) {
  // One id out of range refuses the whole call. The empty list is refused as well, since IN needs
  // at least one value.
  if (ids.empty() ||
      std::any_of(ids.begin(), ids.end(), [](DbID id) { return id < kMinEndpointId; })) {
    return {0, dbpqErrBadInput()};
  }
  SqlFragment in = WhereIN(endpointsTable().AcolId(), static_cast<int>(ids.size()), 2);
  SqlArgs args = DbIDs2interfaces(ids);
  args.insert(args.begin(), SqlArg(owner));
  // The number of ids is the expected count. With two ids, one of them another owner's, the own
  // row is deleted and the result is 1 together with an error.
  deleteWhereResult res = deleteWhere(*dbpq_, static_cast<int64_t>(ids.size()), endpointsTable(),
                                      "userid=$1 AND " + in.text, args);
  return {res.count, res.err};
}

base::Result<int64_t> CoreDB::DeleteAllEndpointSpecs() {
  return deleteAllRows(*dbpq_, endpointsTable());
}

// Rows arrive by id, so each owner's list is in id order, while the map sorts the owners by name.
base::Result<std::map<std::string, std::vector<EndpointSpec>>> CoreDB::GetEndpointSpecs() {
  static const std::string* const sqlcmd =
      new std::string(endpointsTable().Select().Cols("*").OrderBy({"id"}).Any());
  std::map<std::string, std::vector<EndpointSpec>> byOwner;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        EndpointSpec spec;
        std::string config;
        std::string owner;
        if (base::Error e = row.Scan(&spec.Id, &config, &owner)) return e;
        // A configuration that cannot be decoded or unsealed throws a panic instead of returning
        // an error, so one such row stops the whole listing.
        spec.Config = endpointConfigFromJSON(config, secretCipher_.get());
        byOwner[owner].push_back(std::move(spec));
        return base::Error();
      },
      *sqlcmd);
  if (err) return {{}, err};
  return {std::move(byOwner), {}};
}

}  // namespace peldor::dbs
