// The stored samples the data-point operation answers: the query behind it, which narrows the
// samples by time window, counter (CID and metric pattern), resource types and resource-id
// filters, in an optional fixed order, and turns each sample's counter edition back into its
// CID and MID.
//
// Filter values from the query reach the stores only as bound values. The query keeps nothing
// between calls: the edition cache belongs to one call, and a call runs on its caller's task;
// the stores do their own locking, so any number of calls may run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/counter.h"
#include "pcommon/rsrc_id.h"
#include "rest/models/catalogue.h"

namespace peldor::handlers {

// The query's input; every text is optional (absent: not given).
struct handleGetDataParams {
  std::optional<std::string> Cid;
  std::optional<std::string> Metric;   // a metric-name pattern
  std::optional<std::string> Start;    // start of the window, included: Unix seconds or RFC 3339
  std::optional<std::string> End;      // end of the window, excluded
  std::optional<std::string> Types;    // resource types separated by ","
  std::optional<std::string> Ordered;  // "true" or "false"
  // The request as received; the resource-id filters are read from its query. Must be set.
  const base::http::Request* HTTPRequest = nullptr;
};

// An edition's CID and MID, or none for an edition the state store does not know. Reads each
// edition from the store at most once per query.
using getCidMidFunc = std::function<std::optional<dbs::CidMid>(dbs::DbID cntrEd)>;

// Takes one selected sample, in the store's delivery order.
using processDPFunc = std::function<void(dbs::DbID rsrcAddr, dbs::DbID cntrEd, int64_t tsSec,
                                         double val, const getCidMidFunc& getCidMid)>;

// At most one is set: `conflict` when the caller's input is unusable (its text begins with
// kFilterParamsIssue), `server` when a store failed (the store's error).
struct handleGetDataErrors {
  base::Error conflict{};
  base::Error server{};
};

// Checks the parameters in a fixed order and stops at the first that fails: duplicate types,
// filter keys that do not parse, duplicate filters, the time window, the order flag; then
// selects the counter editions (when a cid, metric, type or filter is given) and the resource
// addresses (when a type or filter is given), each an error when nothing matches, and hands
// every sample of the window to `processDP`. The refusals are logged at debug level (not the
// duplicate filters), the store failures at error level.
handleGetDataErrors handleGetData(const handleGetDataParams& params,
                                  dataaccess::StateDataAccessInterface& sttdb,
                                  dataaccess::TsDataAccessInterface& tsdb,
                                  const processDPFunc& processDP);

// The types in their order, then each filter's type not yet among them, in filter order.
std::vector<std::string> typesUnion(const std::vector<std::string>& types,
                                    const std::vector<pcommon::RsrcId>& filters);

// The selected samples whose edition is known, in the samples' order, held compactly for an
// answer of a million samples: each edition's CID and MID once, and each sample with the index
// of its edition among them. Empty on the query's error.
struct dataPointRow {
  std::size_t edition = 0;  // an index into dataPointRows::editions
  dbs::DbID rsrcAddr = 0;
  int64_t tsSec = 0;
  double val = 0;
};
struct dataPointRows {
  std::vector<dbs::CidMid> editions;
  std::vector<dataPointRow> rows;
  handleGetDataErrors errs;
};
dataPointRows getDataPointRows(const handleGetDataParams& params,
                               dataaccess::StateDataAccessInterface& sttdb,
                               dataaccess::TsDataAccessInterface& tsdb);

// One DataPoint per row, in their order.
std::vector<rest::models::DataPoint> dataPointsOf(const dataPointRows& rows);

// The answer of the data-point operation: one DataPoint per sample whose edition is known, in
// the samples' order; or the query's error.
struct dataPointsAnswer {
  std::vector<rest::models::DataPoint> points;
  handleGetDataErrors errs;
};
dataPointsAnswer getDataPoints(const handleGetDataParams& params,
                               dataaccess::StateDataAccessInterface& sttdb,
                               dataaccess::TsDataAccessInterface& tsdb);

}  // namespace peldor::handlers
