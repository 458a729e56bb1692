/*
 * Keeps one summary row for each provider and query in the state database, with the acquisition
 * spec ids packed into one comma-separated text. An upsert tries the insert first and, on a unique
 * conflict, looks up the stored row and rewrites it under its old id, all in one transaction.
 * Select and delete share one filter builder, so the same provider and query arguments pick the
 * same rows in both. Intervals are seconds in the records and milliseconds in the table.
 */
#include <utility>

#include "base/gofmt/strconv.h"
#include "cache/cache.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

// The columns match the order of the Scan call in scanPqSummary. There is no trailing space,
// because the WHERE texts appended to it begin with one.
const std::string kSelectSummaryHead =
    "SELECT id, provider_id, query_id, interval_millis, hash, acqSpecIDs FROM "
    "provider_query_summary";

// {101, 102} becomes "101,102" and an empty list becomes the empty text, which parseSpecIds turns
// back into an empty list.
std::string specIdsText(const std::vector<int64_t>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(ids[i]);
  }
  return out;
}

// For "101,102" the first comma is at 3, so 101 is parsed and start moves to 4; no further comma
// is found, so the rest, 102, is the last id. On an error, out keeps the ids parsed so far.
base::Error parseSpecIds(std::string_view text, std::vector<int64_t>& out) {
  out.clear();
  if (text.empty()) return {};
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    auto [id, err] = base::gofmt::ParseInt(
        text.substr(start,
                    comma == std::string_view::npos ? std::string_view::npos : comma - start),
        10, 64);
    if (err) return err;
    out.push_back(id);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
}

base::Error scanPqSummary(const Scanner& row, dbs::PrvdrQrySmry& s) {
  int64_t millis = 0;
  std::string specIds;
  if (base::Error err = row.Scan(&s.Id, &s.ProviderId, &s.QueryId, &millis, &s.Hash, &specIds)) {
    return err;
  }
  // Integer division drops a part below one second: 60000 gives 60, and 1500 gives 1.
  s.IntervalSecs = millis / 1000;
  std::vector<int64_t> ids;
  if (base::Error err = parseSpecIds(specIds, ids)) return err;
  s.AcqSpecIds = std::move(ids);
  return {};
}

// " WHERE provider_id=? AND query_id=?" and its narrower forms, with their arguments.
std::string filter(DbID pid, std::string_view qid, Args& args) {
  std::string where;
  // With pid 0 and an empty qid the result is empty, so the statement covers the whole table, for
  // deletes too. Arguments are added in the order of their placeholders.
  if (pid != 0) {
    where = " WHERE provider_id=?";
    args.emplace_back(pid);
    if (!qid.empty()) {
      where += " AND query_id=?";
      args.emplace_back(std::string(qid));
    }
  } else if (!qid.empty()) {
    where = " WHERE query_id=?";
    args.emplace_back(std::string(qid));
  }
  return where;
}

}  // namespace

base::Result<DbID> Cache::UpsertPrvdrQsmry(dbs::PrvdrQrySmry* pqs) {
  // The record must not carry an id yet, and its spec id list must be set, though it may be empty.
  if (pqs == nullptr || pqs->Id != 0 || pqs->ProviderId == 0 || pqs->QueryId.empty() ||
      pqs->IntervalSecs == 0 || !pqs->AcqSpecIds) {
    return {0, sqliteErrBadInput()};
  }
  const std::string hash(pqs->Hash.begin(), pqs->Hash.end());
  const Args values{pqs->ProviderId, pqs->QueryId, pqs->IntervalSecs * 1000, Blob{hash},
                    specIdsText(*pqs->AcqSpecIds)};
  DbID id = 0;
  base::Error err = xactFunc(*stateDB_, [&](CacheTx& tx) -> base::Error {
    auto [newId, insErr] = insertRow(tx,
                                     "INSERT INTO provider_query_summary (provider_id, query_id, "
                                     "interval_millis, hash, acqSpecIDs) VALUES (?, ?, ?, ?, ?)",
                                     values);
    if (!insErr) {
      id = newId;
      return {};
    }
    // With SQLite's default conflict handling a constraint failure undoes just the statement, so
    // the same transaction can go on to the lookup.
    if (!isUniqueConflict(insErr)) return insErr;
    dbs::PrvdrQrySmry stored;
    if (base::Error e = queryRow(tx, [&](const Scanner& row) { return scanPqSummary(row, stored); },
                                 kSelectSummaryHead + " WHERE provider_id=? AND query_id=?",
                                 {pqs->ProviderId, pqs->QueryId})) {
      return e;
    }
    // The id is added last because it binds the final placeholder, after the five values shared
    // with the insert.
    Args rewrite = values;
    rewrite.emplace_back(stored.Id);
    if (base::Error e = exec(tx, 1,
                             "UPDATE provider_query_summary SET provider_id = ?, query_id = ?, "
                             "interval_millis = ?, hash = ?, acqSpecIDs = ? WHERE id = ?",
                             rewrite)
                            .err) {
      return e;
    }
    id = stored.Id;
    return {};
  });
  if (err) return {0, err};
  // Set only after the transaction has succeeded, so a failed upsert leaves the caller's record
  // unchanged.
  pqs->Id = id;
  return {id, {}};
}

base::Result<std::vector<dbs::PrvdrQrySmry>> Cache::SelectPrvdrQsmry(DbID pid,
                                                                     std::string_view qid) {
  Args args;
  const std::string sqlcmd = kSelectSummaryHead + filter(pid, qid, args);
  std::vector<dbs::PrvdrQrySmry> out;
  base::Error err = query(
      *stateDB_,
      [&](const Scanner& row) {
        dbs::PrvdrQrySmry s;
        base::Error e = scanPqSummary(row, s);
        out.push_back(std::move(s));
        return e;
      },
      sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(out), {}};
}

base::Error Cache::DeletePrvdrQsmry(DbID pid, std::string_view qid) {
  Args args;
  const std::string sqlcmd = "DELETE from provider_query_summary" + filter(pid, qid, args);
  return exec(*stateDB_, -1, sqlcmd, args).err;
}

}  // namespace peldor::cache
