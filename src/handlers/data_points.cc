/*
 * Answers a data-point query in two stages. handleGetData checks the parameters, turns counter and
 * type filters into lists of ids, and streams the matching samples from the time-series store to a
 * callback. getDataPointRows supplies a callback that gathers them as compact rows, each pointing
 * by index into a shared list of editions; dataPointsOf expands those into REST records. Input
 * errors travel as `conflict` and store failures as `server`, and the query stops at the first of
 * either.
 */
#include "handlers/data_points.h"

#include <limits>
#include <map>
#include <utility>

#include "api_common/data_points.h"
#include "base/gofmt/rfc3339_any_year.h"
#include "handlers/filter_params.h"
#include "handlers/logger.h"
#include "handlers/params_by_prefix.h"
#include "plogger/field.h"
#include "util/time_str.h"

namespace peldor::handlers {
namespace {

using dbs::DbID;

// Stands in for a missing end. As the end is exclusive, a sample at exactly this second would
// still be left out.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

base::Error issue(const std::string& text) {
  return base::Error::New(std::string(kFilterParamsIssue) + ": " + text);
}

// A refusal of the caller's input, logged at debug level.
handleGetDataErrors refused(base::Error err) {
  Loggers().Logger().Debug(err.Text());
  return {.conflict = std::move(err)};
}

// Fills `server` alone, as refused fills `conflict` alone, so callers can tell the two apart by
// which one is set.
handleGetDataErrors storeFailed(std::string_view message, base::Error err) {
  Loggers().Logger().Error(message, plogger::Err(err));
  return {.server = std::move(err)};
}

// The per-query edition cache: the editions the counter selection found, then each edition the
// state store is asked for, found or not.
class cidMidCache {
 public:
  cidMidCache(dataaccess::StateDataAccessInterface& sttdb,
              std::map<DbID, std::optional<dbs::CidMid>> known)
      : sttdb_(sttdb), known_(std::move(known)) {}

  // Returns a copy, so a caller may move from the result without emptying the cache.
  std::optional<dbs::CidMid> get(DbID cntrEd) {
    auto it = known_.find(cntrEd);
    if (it == known_.end()) {
      auto [cidMid, err] = sttdb_.GetCidMidById(cntrEd);
      // A failed lookup is stored as "none" and not reported. Later samples of that edition then
      // cost no further store call, and the query goes on without it.
      it = known_.emplace(cntrEd, err ? std::nullopt : std::optional(std::move(cidMid))).first;
    }
    return it->second;
  }

 private:
  dataaccess::StateDataAccessInterface& sttdb_;
  std::map<DbID, std::optional<dbs::CidMid>> known_;
};

}  // namespace

std::vector<std::string> typesUnion(const std::vector<std::string>& types,
                                    const std::vector<pcommon::RsrcId>& filters) {
  // The qualification is needed: a plain typesUnion here would name this function and recurse.
  return apicommon::typesUnion(types, filters);
}

// The checks run from cheap to costly, so bad parameters are refused before either store is asked.
// Samples go to processDP while GetData runs, which means a caller may already have received some
// when an error is returned.
handleGetDataErrors handleGetData(const handleGetDataParams& params,
                                  dataaccess::StateDataAccessInterface& sttdb,
                                  dataaccess::TsDataAccessInterface& tsdb,
                                  const processDPFunc& processDP) {
  const std::string cid = params.Cid.value_or("");
  const std::string metric = params.Metric.value_or("");

  const std::vector<std::string> types = splitTypes(params.Types);
  if (base::Error err = typesDupsError(types)) return refused(std::move(err));

  auto [typeXYZs, parseErr] = parseParamsByPrefix(*params.HTTPRequest, kTypeParamPrefix);
  if (parseErr) {
    return refused(issue("failed parsing params.HTTPRequest for \"type.XYZ=abc\""));
  }
  if (base::Error err = filtersDupsError(typeXYZs)) return {.conflict = std::move(err)};

  auto [tsStart, startErr] = util::TimeStr2Int64(params.Start, 0);
  auto [tsEndEx, endErr] = util::TimeStr2Int64(params.End, kNoEnd);
  // The range is half-open, so start=100 with end=100 is empty and refused, while end=101 covers
  // the single second 100.
  if (startErr || endErr || tsStart >= tsEndEx) {
    return refused(issue("invalid time params: start=" + params.Start.value_or("") +
                         " end=" + params.End.value_or("") + "; discerned-range: [" +
                         base::gofmt::LocalRFC3339AnyYear(tsStart) + " , " +
                         base::gofmt::LocalRFC3339AnyYear(tsEndEx) + ")"));
  }

  bool orderby = false;
  const std::string ordered = params.Ordered.value_or("");
  // The match is exact: "true" orders, "false", empty or absent does not, and anything else, such
  // as "TRUE", is refused.
  if (ordered == "true") {
    orderby = true;
  } else if (!ordered.empty() && ordered != "false") {
    return refused(issue("invalid \"ordered\" value: " + ordered));
  }

  const bool typesGiven = !types.empty() || !typeXYZs.empty();
  std::vector<DbID> cntrMetaIds;
  std::map<DbID, std::optional<dbs::CidMid>> mapCidMids;
  if (!cid.empty() || !metric.empty() || typesGiven) {
    auto [cidMids, err] = sttdb.SelectCidMids(cid, metric, typesUnion(types, typeXYZs));
    if (err) return storeFailed("SelectCidMids() error", std::move(err));
    // Refused here because an empty id list is also what GetData receives when no counter filter
    // was given; passing it on would make the two cases look the same.
    if (cidMids.empty()) {
      return refused(issue("empty set of counter-s: cid=" + cid + ", metric=" + metric +
                           ", types=" + typesText(types) + ", typeXYZs=" + filtersText(typeXYZs)));
    }
    cntrMetaIds.reserve(cidMids.size());
    for (auto& [id, cidMid] : cidMids) {
      cntrMetaIds.push_back(id);
      // Kept to seed the cache, so the editions just selected are not fetched again one by one.
      mapCidMids.emplace(id, std::move(cidMid));
    }
  }

  std::vector<int64_t> rsrcAddrIds;
  if (typesGiven) {
    // Uses the same union of types as the counter selection, so both id lists are drawn from the
    // same types.
    auto [ids, err] = tsdb.SelectRsrcAddrs(typesUnion(types, typeXYZs), typeXYZs);
    if (err) return storeFailed("SelectRsrcAddrs() error", std::move(err));
    if (ids.empty()) {
      return refused(issue("empty set of resource-address-es: types=" + typesText(types) +
                           ", typeXYZs=" + filtersText(typeXYZs)));
    }
    rsrcAddrIds = std::move(ids);
  }

  cidMidCache cache(sttdb, std::move(mapCidMids));
  // Refers to the local cache, so processDP must not keep this function beyond the call.
  const getCidMidFunc getCidMid = [&cache](DbID cntrEd) { return cache.get(cntrEd); };
  base::Error err = tsdb.GetData(orderby, rsrcAddrIds, cntrMetaIds, tsStart, tsEndEx,
                                 [&](DbID rsrcAddr, DbID cntrEd, int64_t tsSec, double val) {
                                   processDP(rsrcAddr, cntrEd, tsSec, val, getCidMid);
                                 });
  if (err) return storeFailed("Could not get data from TSDB.", std::move(err));
  return {};
}

dataPointRows getDataPointRows(const handleGetDataParams& params,
                               dataaccess::StateDataAccessInterface& sttdb,
                               dataaccess::TsDataAccessInterface& tsdb) {
  dataPointRows answer;
  // Each edition's index in answer.editions, none for an unknown one. Samples of one edition
  // often follow each other, so the last one looked up is kept at hand.
  std::map<DbID, std::optional<std::size_t>> indexOf;
  // Starts empty rather than at some id, so the first sample is looked up whatever its edition id
  // is.
  std::optional<DbID> lastCntrEd;
  std::optional<std::size_t> lastIndex;
  const processDPFunc processDP = [&](DbID rsrcAddr, DbID cntrEd, int64_t tsSec, double val,
                                      const getCidMidFunc& getCidMid) {
    if (cntrEd != lastCntrEd) {
      auto it = indexOf.find(cntrEd);
      if (it == indexOf.end()) {
        std::optional<std::size_t> index;
        // Editions are numbered in order of first appearance: samples of editions 7, 7, 9, 7 get
        // the indexes 0, 0, 1, 0.
        if (std::optional<dbs::CidMid> cidMid = getCidMid(cntrEd)) {
          index = answer.editions.size();
          answer.editions.push_back(std::move(*cidMid));
        }
        it = indexOf.emplace(cntrEd, index).first;
      }
      lastCntrEd = cntrEd;
      lastIndex = it->second;
    }
    // Samples of an unknown edition are dropped silently, since there is no counter to report them
    // under.
    if (!lastIndex) return;
    answer.rows.push_back(
        {.edition = *lastIndex, .rsrcAddr = rsrcAddr, .tsSec = tsSec, .val = val});
  };
  answer.errs = handleGetData(params, sttdb, tsdb, processDP);
  if (answer.errs.conflict || answer.errs.server) {
    // Rows gathered before a failure are thrown away, so an answer holds either errors or data,
    // not part of both.
    answer.rows.clear();
    answer.editions.clear();
  }
  return answer;
}

// Each row's edition must be a valid index into rows.editions; it is not checked here.
std::vector<rest::models::DataPoint> dataPointsOf(const dataPointRows& rows) {
  std::vector<rest::models::MID> mids;
  mids.reserve(rows.editions.size());
  // The MID text is made once per edition and copied for each row, which saves repeating the
  // conversion for every sample.
  for (const dbs::CidMid& e : rows.editions) mids.emplace_back(std::to_string(e.MID));
  std::vector<rest::models::DataPoint> points;
  points.reserve(rows.rows.size());
  for (const dataPointRow& row : rows.rows) {
    points.push_back(rest::models::DataPoint{
        .Cid = rest::models::CID(rows.editions[row.edition].CID.value),
        .Mid = mids[row.edition],
        .Rid = rest::models::ID(std::to_string(row.rsrcAddr)),
        .Ts = row.tsSec,
        .Val = row.val,
    });
  }
  return points;
}

dataPointsAnswer getDataPoints(const handleGetDataParams& params,
                               dataaccess::StateDataAccessInterface& sttdb,
                               dataaccess::TsDataAccessInterface& tsdb) {
  dataPointRows rows = getDataPointRows(params, sttdb, tsdb);
  // After an error the rows are already empty, so the points are empty too and the errors alone
  // carry the outcome.
  return {.points = dataPointsOf(rows), .errs = std::move(rows.errs)};
}

}  // namespace peldor::handlers
