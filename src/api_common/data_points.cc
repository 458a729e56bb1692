/*
 * Answers one page of a data-point query in up to three store steps: the counter filter becomes a
 * list of edition ids, the resource filter a list of address ids, and both lists go into the page
 * read. A filter the caller left empty skips its step and leaves its list empty, while a filter
 * that matches nothing ends the query with its own error before the page is read. Counters found
 * in the first step seed a lookup table that lives for one call, and the row visitor extends it
 * when a row brings an edition not yet in it.
 */
#include "api_common/data_points.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "api_common/logger.h"
#include "base/gofmt/strconv.h"
#include "base/gofmt/verbs.h"
#include "plogger/field.h"

namespace peldor::apicommon {
namespace {

using dbs::DbID;

// Writes the ids in brackets with one space between them, so an empty list gives "[]".
std::string resourcesText(const std::vector<pcommon::RsrcId>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ' ';
    out += ids[i].String();
  }
  return out + "]";
}

}  // namespace

std::vector<std::string> typesUnion(const std::vector<std::string>& types,
                                    const std::vector<pcommon::RsrcId>& rsrcIds) {
  std::vector<std::string> out = types;
  for (const pcommon::RsrcId& r : rsrcIds) {
    // The search runs over the growing result, so a type shared by two resources is added once:
    // {HOST} with two VM resources gives {HOST, VM}.
    if (std::find(out.begin(), out.end(), r.RsrcType.value) == out.end()) {
      out.push_back(r.RsrcType.value);
    }
  }
  return out;
}

GetDataErrors HandleGetData(const HandleDataFilterParams* params,
                            dataaccess::StateDataAccessInterface* sttdb,
                            dataaccess::TsDataAccessInterface* tsdb,
                            const DataPointCallback& callback, std::vector<int64_t>* rowTimes) {
  // End is exclusive and has to be positive, so params left at their defaults (End 0) are refused
  // here.
  if (params == nullptr || params->End <= 0 || sttdb == nullptr || tsdb == nullptr) {
    return {.err = base::Error::New("unexpected input")};
  }
  const plogger::Plogger lg = Loggers().Logger();
  // Edition id to its counter; an entry without a counter is an id the store does not know.
  std::map<DbID, std::optional<dbs::CidMid>> lookup;
  // Still empty at the page read only when no counter filter was given, since a filter without a
  // match returns earlier.
  std::vector<DbID> cntredIds;
  // Types and resources count as counter filters too, because the select is also narrowed by the
  // union of their types.
  if (!params->Cid.empty() || !params->Metric.empty() || !params->Types.empty() ||
      !params->Resources.empty()) {
    auto [cidMids, err] = sttdb->SelectCidMids(params->Cid, params->Metric,
                                               typesUnion(params->Types, params->Resources));
    if (err) {
      lg.Error("SelectCidMids() error", plogger::Err(err));
      return {.err = err};
    }
    if (cidMids.empty()) {
      base::Error none = base::Error::New("empty set of counter-s: cid=" + params->Cid +
                                          ", metric=" + params->Metric +
                                          ", types=" + base::gofmt::V(params->Types) +
                                          ", Resources=" + resourcesText(params->Resources));
      lg.Debug(none.Text());
      return {.noCounters = none};
    }
    cntredIds.reserve(cidMids.size());
    for (auto& [id, cm] : cidMids) {
      cntredIds.push_back(id);
      lookup.emplace(id, std::move(cm));
    }
  }
  std::vector<int64_t> rsrcaddrIds;
  if (!params->Types.empty() || !params->Resources.empty()) {
    auto [ids, err] =
        tsdb->SelectRsrcAddrs(typesUnion(params->Types, params->Resources), params->Resources);
    if (err) {
      lg.Error("SelectRsrcAddrs() error", plogger::Err(err));
      return {.err = err};
    }
    if (ids.empty()) {
      base::Error none = base::Error::New(
          "empty set of resource-address-es: types=" + base::gofmt::V(params->Types) +
          ", Resources=" + resourcesText(params->Resources));
      lg.Debug(none.Text());
      return {.noResources = none};
    }
    rsrcaddrIds = std::move(ids);
  }
  const dataaccess::DataPointVisitor perPoint = [&](DbID rsrcAddr, DbID cntrEd, int64_t tsSec,
                                                    double val) {
    if (rowTimes != nullptr) rowTimes->push_back(tsSec);
    auto it = lookup.find(cntrEd);
    if (it == lookup.end()) {
      auto [cm, err] = sttdb->GetCidMidById(cntrEd);
      // A failed read is stored as an empty entry, so later rows of that edition are dropped
      // without another read: two rows of an unknown edition cost one read and two drop warnings.
      if (err) {
        lg.Warn("CidMid not found", plogger::Int("counter-metadata dbid", cntrEd));
        it = lookup.emplace(cntrEd, std::nullopt).first;
      } else {
        it = lookup.emplace(cntrEd, std::move(cm)).first;
      }
    }
    if (!it->second) {
      lg.Warn("Data-point dropped: corresponding cidmid does not exist",
              plogger::Int("resource-address dbid", rsrcAddr),
              plogger::Int("counter-metadata dbid", cntrEd));
      return;
    }
    callback(rsrcAddr, tsSec, *it->second, val);
  };
  // The callback may already have received points when the store reports an error, so a set err
  // does not mean that nothing was delivered.
  if (base::Error err = tsdb->GetDataPage(params->Ordered, rsrcaddrIds, cntredIds, params->Start,
                                          params->End, params->Offset, params->Limit, perPoint)) {
    lg.Error("Could not get data from TSDB.", plogger::Err(err));
    return {.err = err};
  }
  return {};
}

base::Result<int64_t> ModelIDStrToInt64(std::string_view idStr, bool zeroIsValid) {
  auto [id, err] = base::gofmt::ParseInt(idStr, 10, 64);
  if (err) return {0, err};
  // Failures return 0 as the id, which is also a valid result when zeroIsValid is set, so callers
  // have to look at the error first.
  if (id < 0 || (id == 0 && !zeroIsValid)) return {0, base::Error::New("invalid ID")};
  return {id, {}};
}

}  // namespace peldor::apicommon
