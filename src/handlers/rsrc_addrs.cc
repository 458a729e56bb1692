/*
 * Answers resource addresses by reading ids and rows from the time-series store and shaping them
 * into REST models. Listing checks the caller's types and filters first, selects the matching ids,
 * then reads each id's rows with a call of its own. Reading one address parses the id and makes
 * that single row call. Both ways build their answer through rsrcAddr.
 */
#include "handlers/rsrc_addrs.h"

#include <utility>

#include "base/gofmt/strconv.h"
#include "base/http/status_error.h"
#include "handlers/filter_params.h"
#include "handlers/logger.h"
#include "handlers/params_by_prefix.h"
#include "plogger/field.h"

namespace peldor::handlers {
namespace {

// Keeps the error's text and gives it the status 409. Only errors from checking the input pass
// through here; store errors are returned as they are, so they keep their own status.
base::Error conflict(const base::Error& err) { return base::http::NewStatusError(409, err.Text()); }

// Both callers rule out empty `rows` first; with none, this would build an address with an empty
// resource list.
rest::models::RsrcAddr rsrcAddr(int64_t id, const std::vector<dbs::DbsRsrcId>& rows) {
  return rest::models::RsrcAddr{.Id = rest::models::ID(std::to_string(id)),
                                .Resource = dbsRidsToModelsRids(rows)};
}

}  // namespace

rest::models::RsrcIDList dbsRidsToModelsRids(const std::vector<dbs::DbsRsrcId>& rows) {
  std::vector<std::optional<rest::models::RsrcID>> out;
  out.reserve(rows.size());
  for (const dbs::DbsRsrcId& row : rows) {
    out.push_back(rest::models::RsrcID{
        .IdValue = row.IdValue,
        .Key = rest::models::RsrcKey(row.Key),
        .Predicate = {},
        .Scheme = rest::models::IDScheme(row.Scheme),
        .Type = rest::models::RsrcType(row.RsrcType.value),
    });
  }
  return out;
}

base::Result<std::vector<rest::models::RsrcAddr>> listRsrcAddrs(
    dataaccess::TsDataAccessInterface& tsdb, introspect::Counter& ghosts,
    const base::http::Request& request, const std::optional<std::string>& types) {
  const std::vector<std::string> typeList = splitTypes(types);
  // The input checks all run before the first store call, so a refused request costs no query.
  // Types are compared as written: "HOST,HOST" is refused, "VM,vm" passes.
  if (base::Error err = typesDupsError(typeList)) return {{}, conflict(err)};
  auto [filters, parseErr] = parseParamsByPrefix(request, kTypeParamPrefix);
  if (parseErr) return {{}, conflict(parseErr)};
  if (base::Error err = filtersDupsError(filters)) return {{}, conflict(err)};

  auto [ids, err] = tsdb.SelectRsrcAddrs(typeList, filters);
  if (err) return {{}, err};
  std::vector<rest::models::RsrcAddr> out;
  for (const int64_t id : ids) {
    auto [rows, readErr] = tsdb.GetRsrcAddr(id);
    // One failed read fails the whole list: the addresses gathered so far are dropped, so a caller
    // never takes a partial list for a full one.
    if (readErr) return {{}, readErr};
    if (rows.empty()) {
      Loggers().Logger().Debug("No Resource Ids found.",
                               plogger::String("Resource Address Id", std::to_string(id)));
      ghosts.Inc(1);
      continue;
    }
    out.push_back(rsrcAddr(id, rows));
  }
  return {std::move(out), {}};
}

base::Result<rest::models::RsrcAddr> readRsrcAddr(dataaccess::TsDataAccessInterface& tsdb,
                                                  introspect::Counter& ghosts,
                                                  std::string_view id) {
  auto [raId, parseErr] = base::gofmt::ParseInt(id, 10, 64);
  // Covers text that is no number ("abc") as well as a number beyond 64 bits
  // ("99999999999999999999").
  if (parseErr) return {{}, conflict(parseErr)};
  auto [rows, err] = tsdb.GetRsrcAddr(raId);
  if (err) return {{}, err};
  if (rows.empty()) {
    ghosts.Inc(1);
    return {{}, base::http::NewStatusError(404, "Object not found")};
  }
  return {rsrcAddr(raId, rows), {}};
}

}  // namespace peldor::handlers
